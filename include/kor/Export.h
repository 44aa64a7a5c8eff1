#pragma once

/// Marks what crosses a library's boundary. Everything else is built hidden.
#define KOR_EXPORT __attribute__((visibility("default")))
