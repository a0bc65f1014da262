// The Security framework's trust-anchor and certificate calls that our macOS code uses, as
// Apple documents them. Only the cross build reads this file; see ../../README.md.
#ifndef UPDATER_STAND_IN_SECURITY_H
#define UPDATER_STAND_IN_SECURITY_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct __SecCertificate* SecCertificateRef;

enum { errSecSuccess = 0 };

OSStatus SecTrustCopyAnchorCertificates(CFArrayRef* anchors);
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);

#ifdef __cplusplus
}
#endif

#endif
