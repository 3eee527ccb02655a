// kiwa-release-sign: the release signing key and package signatures.
//   kiwa-release-sign keygen <secret-key-file>      writes the secret key (mode 0600) and prints the
//                                                   public key text the application is built with
//   kiwa-release-sign sign <secret-key-file> <package> [trusted comment]
//                                                   prints the signature file's Base64 (the manifest's
//                                                   "signature")
#include "release_signature.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace kiwa::shell;

namespace {

// Exit status 2 marks a wrong command line, apart from status 1 for failed file or key operations.
int usage() {
    std::fprintf(stderr, "usage: kiwa-release-sign keygen <secret-key-file>\n"
                         "       kiwa-release-sign sign <secret-key-file> <package> [trusted comment]\n");
    return 2;
}

int keygen(const QString& path) {
    // An existing file is never overwritten, so a repeated keygen cannot replace a key in use.
    if (QFileInfo::exists(path)) {
        std::fprintf(stderr, "refusing to overwrite %s\n", qPrintable(path));
        return 1;
    }
    const ReleaseKeyPair pair = generateReleaseKeyPair();
    QFile file(path);
    // Permissions are set right after opening and before the secret is written, so the file is
    // owner-only while it holds the key; any failed step returns 1.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(releaseSecretKeyText(pair.secret) + '\n') < 0 || !file.flush()) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    // Only the public key text goes to standard output; the secret stays in the file.
    std::printf("%s\n", qPrintable(releasePublicKeyText(pair.publicKey)));
    return 0;
}

int sign(const QString& keyPath, const QString& package, const QString& comment) {
    QFile file(keyPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "could not read %s\n", qPrintable(keyPath));
        return 1;
    }
    // readAll includes the newline keygen wrote; the strict decoder trims it before decoding.
    const auto key = parseReleaseSecretKey(file.readAll());
    if (!key) {
        std::fprintf(stderr, "%s is not a release secret key\n", qPrintable(keyPath));
        return 1;
    }
    const auto signature = signReleaseFile(*key, package, comment);
    if (!signature) {
        std::fprintf(stderr, "could not read %s\n", qPrintable(package));
        return 1;
    }
    // The whole signature file is printed as one Base64 line, which verifyReleaseSignature accepts
    // because the line does not begin with the comment prefix.
    std::printf("%s\n", signature->toBase64().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The argument list includes the program name, so keygen takes three entries and sign takes
    // four or five.
    if (args.size() == 3 && args[1] == u"keygen")
        return keygen(args[2]);
    if ((args.size() == 4 || args.size() == 5) && args[1] == u"sign")
        return sign(args[2], args[3], args.value(4, QFileInfo(args[3]).fileName()));
    return usage();
}
