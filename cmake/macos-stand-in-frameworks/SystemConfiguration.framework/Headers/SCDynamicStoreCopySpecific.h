// The dynamic store's proxy settings, as Apple documents them. Only the cross build reads this
// file; see ../../README.md.
#ifndef UPDATER_STAND_IN_SCDYNAMICSTORECOPYSPECIFIC_H
#define UPDATER_STAND_IN_SCDYNAMICSTORECOPYSPECIFIC_H

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef const struct __SCDynamicStore* SCDynamicStoreRef;

CFDictionaryRef SCDynamicStoreCopyProxies(SCDynamicStoreRef store);

#ifdef __cplusplus
}
#endif

#endif
