// The server blocks that coordinator-publish writes, as nginx itself reads them: `nginx -t`
// passes on each form of the description's "nginx" member, and the certificate lines stand
// exactly where a listen speaks TLS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nginx_server.h"
#include "publish.h"
#include "release_fixture.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;

namespace {

// The fixture's description with `member` added.
std::string DescriptionWith(const std::string& member) {
    std::string json = Description();
    json.pop_back();
    return json + "," + member + "}";
}

struct Form {
    const char* name;
    std::string nginx;  // the description's "nginx" member
    bool certificates;  // whether the block carries certificate lines
};

void PrintTo(const Form& f, std::ostream* os) {
    *os << f.name;
}

const std::string kCertificates = R"("ssl_certificate":")" + TestCertificate("server.pem") +
                                  R"(","ssl_certificate_key":")" + TestCertificate("server.key") +
                                  R"(")";

const Form kForms[] = {
    {"Tls", R"("nginx":{"listen":"127.0.0.1:8443 ssl",)" + kCertificates + "}", true},
    {"TlsWithHttp2", R"("nginx":{"listen":"[::1]:8443 ssl http2",)" + kCertificates + "}", true},
    {"BehindAProxy", R"("nginx":{"listen":"127.0.0.1:8080"})", false},
    {"PlainPortOnly", R"("nginx":{"listen":"8080","server_name":"origin.example.com"})", false},
};

class ServerBlock : public ::testing::TestWithParam<Form> {};

TEST_P(ServerBlock, PassesNginxTestWithCertificatesOnlyForTls) {
    const Form& form = GetParam();
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    WriteFile(release / "publish.json", DescriptionWith(form.nginx));
    const std::string summary = Publish(release, dir.path() / "out");
    const std::string block = ReadFile(dir.path() / "out" / "nginx-server.conf");

    EXPECT_EQ(block.find("ssl_certificate") != std::string::npos, form.certificates) << block;
    EXPECT_EQ(summary.find("without TLS") == std::string::npos, form.certificates) << summary;
    fs::create_directories(dir.path() / "nginx");
    EXPECT_EQ(NginxConfigFault(block, dir.path() / "nginx"), "") << block;
}

INSTANTIATE_TEST_SUITE_P(Forms, ServerBlock, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
