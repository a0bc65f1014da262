// The CoreFoundation types and functions our macOS code and libcurl's use, as Apple documents
// them. Only the cross build reads this file; see ../../README.md.
#ifndef UPDATER_STAND_IN_COREFOUNDATION_H
#define UPDATER_STAND_IN_COREFOUNDATION_H

#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares the opaque references and plain C calls for reading strings, arrays, dictionaries,
// numbers and raw bytes; CFGetTypeID tells what a generic CFTypeRef holds before it is cast.
typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef const void* CFTypeRef;
typedef UInt32 CFStringEncoding;

typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef const struct __CFData* CFDataRef;
typedef const struct __CFNumber* CFNumberRef;

enum { kCFStringEncodingUTF8 = 0x08000100 };

typedef CFIndex CFNumberType;
enum { kCFNumberIntType = 9 };

void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);

CFTypeID CFStringGetTypeID(void);
CFIndex CFStringGetLength(CFStringRef theString);
// The result leaves out the terminating NUL, so a buffer needs one byte more: 10 UTF-16 units take
// up to 30 bytes in UTF-8, hence 31.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);

CFTypeID CFArrayGetTypeID(void);
CFIndex CFArrayGetCount(CFArrayRef theArray);
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

// Null when the key is absent; a value found is borrowed from the dictionary, so the caller must
// not release it.
const void* CFDictionaryGetValue(CFDictionaryRef theDict, const void* key);

const UInt8* CFDataGetBytePtr(CFDataRef theData);
CFIndex CFDataGetLength(CFDataRef theData);

CFTypeID CFNumberGetTypeID(void);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

#ifdef __cplusplus
}
#endif

#endif
