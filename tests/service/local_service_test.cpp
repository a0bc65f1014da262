/*
 * Checks through real HTTPS requests that the local service fills its own base address into the
 * version document, breaks chosen paths on demand and logs what was asked. Its control addresses
 * are reached by the same GET as the files, so a refused control request also surfaces as
 * HttpsError.
 */
#include "local_service.h"

#include <gtest/gtest.h>

#include "https_client.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"

namespace {

class LocalServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(root.path() / "nv420test/appApi/get/nv420ToolMacVersion",
                  "{\"UpdateToolUrl\":\"{{base}}/update.zip\"}");
        WriteFile(root.path() / "update.zip", "{{base}} stays in archives");
    }

    std::string Get(const std::string& path) { return HttpsGet(service.base() + path, options); }

    TempDir root;
    LocalService service{
        {root.path(), TestCertificate("server.pem"), TestCertificate("server.key"), 0}};
    HttpsOptions options{TestCertificate("ca.pem"), Scaled(std::chrono::milliseconds(5000))};
};

}  // namespace

TEST_F(LocalServiceTest, ReplacesTheBaseOnlyInCatalogues) {
    EXPECT_EQ(Get("/nv420test/appApi/get/nv420ToolMacVersion"),
              "{\"UpdateToolUrl\":\"" + service.base() + "/update.zip\"}");
    EXPECT_EQ(Get("/update.zip"), "{{base}} stays in archives");
    EXPECT_THROW(Get("/missing.zip"), HttpsError);
}

TEST_F(LocalServiceTest, ControlAddressInjectsFaultsForANumberOfRequests) {
    EXPECT_EQ(Get("/_control/fault?path=%2Fupdate.zip&kind=status&code=503&times=2"), "ok\n");
    // The percent-encoded path above has to match this plain one. With times=2 the next two
    // requests fail and the third goes through.
    EXPECT_THROW(Get("/update.zip"), HttpsError);
    EXPECT_THROW(Get("/update.zip"), HttpsError);
    EXPECT_NO_THROW(Get("/update.zip"));

    // Without times the fault outlasts a single request and holds until it is cleared.
    Get("/_control/fault?path=/update.zip&kind=drop");
    EXPECT_THROW(Get("/update.zip"), HttpsError);
    EXPECT_THROW(Get("/update.zip"), HttpsError);
    Get("/_control/clear");
    EXPECT_NO_THROW(Get("/update.zip"));

    for (const char* bad : {"kind=sideways", "kind=status&code=abc", "kind=status"}) {
        SCOPED_TRACE(bad);
        // The bare kind=status goes without a path; the other two get /x, so that their own kind
        // or code is what is wrong.
        const std::string path = std::string(bad) == "kind=status" ? "" : "path=/x&";
        EXPECT_THROW(Get("/_control/fault?" + path + bad), HttpsError);
    }
}

TEST_F(LocalServiceTest, RecordsRequestsButNotControl) {
    Get("/update.zip?platform_system=Linux&platform_machine=x86_64");
    Get("/_control/clear");
    // Clearing drops the faults but not the log: the request made before it is still listed, query
    // included.
    EXPECT_EQ(Get("/_control/requests"),
              "/update.zip?platform_system=Linux&platform_machine=x86_64\n");
}

// A name longer than the file system takes once made the file test throw on the connection's
// thread, which ended the whole service.
TEST_F(LocalServiceTest, AFailingRequestLeavesTheServiceRunning) {
    // A single name of 300 characters exceeds the usual limit of 255; 5000 also exceeds the 4096
    // that Linux allows a whole path.
    for (const std::string& path :
         {"/" + std::string(300, 'a'), "/dir/" + std::string(5000, 'b')}) {
        SCOPED_TRACE(path.size());
        EXPECT_THROW(Get(path), HttpsError);
        EXPECT_EQ(Get("/update.zip"), "{{base}} stays in archives");
    }
}
