// Whether the tests were built with the address sanitizer, which reserves far more address
// space than a limited child may have and ends the process on an allocation it cannot meet;
// the tests that run out of memory on purpose skip themselves under it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESTING_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTING_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TESTING_UNDER_ADDRESS_SANITIZER
#define SKIP_UNDER_ADDRESS_SANITIZER(why) GTEST_SKIP() << why
#else
// The reason is still evaluated, so a constant that names it counts as used here too.
#define SKIP_UNDER_ADDRESS_SANITIZER(why) static_cast<void>(why)
#endif
