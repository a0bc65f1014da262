// The SystemConfiguration calls and proxy keys that our macOS code uses, as Apple documents
// them. Only the cross build reads this file; see ../../README.md.
#ifndef UPDATER_STAND_IN_SYSTEMCONFIGURATION_H
#define UPDATER_STAND_IN_SYSTEMCONFIGURATION_H

#include <CoreFoundation/CoreFoundation.h>
#include <SystemConfiguration/SCDynamicStoreCopySpecific.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const CFStringRef kSCPropNetProxiesHTTPSEnable;
extern const CFStringRef kSCPropNetProxiesHTTPSProxy;
extern const CFStringRef kSCPropNetProxiesHTTPSPort;
extern const CFStringRef kSCPropNetProxiesExceptionsList;

#ifdef __cplusplus
}
#endif

#endif
