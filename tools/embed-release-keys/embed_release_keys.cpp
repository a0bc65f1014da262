// embed-release-keys OUT [KEYS]: writes the C++ source that builds the release keys into the
// program, from the PEM file KEYS (none: a build that installs unsigned releases). The file is
// read by the program's own key reader, so a file the program would refuse at run time fails
// the build instead, with the reader's reason; and only the public keys it read are written,
// encoded anew, so nothing else in the file can reach the program.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "release_signature.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: embed-release-keys OUT [KEYS]\n";
        return 2;
    }
    const std::string out = argv[1];
    std::string pem;
    if (argc == 3) {
        const std::string keysFile = argv[2];
        std::ifstream in(keysFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            std::cerr << "UPDATER_RELEASE_KEYS " << keysFile << ": cannot be read\n";
            return 1;
        }
        try {
            for (const ReleaseKey& key : ReadReleaseKeys(text.str())) {
                pem += PublicKeyPem(key);
            }
        } catch (const std::exception& e) {
            std::cerr << "UPDATER_RELEASE_KEYS " << keysFile << ": " << e.what() << "\n";
            return 1;
        }
    }
    const std::string next = out + ".new";
    {
        std::ofstream source(next, std::ios::binary | std::ios::trunc);
        source << "// Made by embed-release-keys from UPDATER_RELEASE_KEYS: the public keys it\n"
                  "// read, written anew.\n"
                  "#include \"release_keys.h\"\n\n"
                  "const char kReleaseKeysPem[] = R\"pem("
               << pem << ")pem\";\n";
        if (!source.flush()) {
            std::cerr << "embed-release-keys: cannot write " << next << "\n";
            return 1;
        }
    }
    if (std::rename(next.c_str(), out.c_str()) != 0) {
        std::cerr << "embed-release-keys: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
