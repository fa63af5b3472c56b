// SPDX-License-Identifier: MIT
// A module that the text recognizer loads into the process's global scope just before Tesseract,
// so Tesseract binds this definition of one of its own functions instead of its own (and the
// OpenMP entry points of TesseractSections.cpp instead of the runtime's).
//
// Debian's Tesseract is built with its legacy engine, and every Init builds that engine's table of
// "universal" character ambiguities (rn/m, cl/d and a few thousand more) into sorted lists: about
// 85 % of the whole Init, some 60 ms of processor time. Only the legacy classifier and its word
// checks consult that table; the recognizer runs the LSTM engine alone, which never does. Without
// this module (not found, or Tesseract loaded before it) Tesseract builds the table as before.
//
// Declared here, not taken from Tesseract's headers: this function is not part of its installed
// interface. The name is what the dynamic linker matches; a library whose function has another
// signature has another name and keeps its own.

#include <atomic>

namespace tesseract {
class UNICHARSET;
class UnicharAmbigs {
public:
    void LoadUniversal(const UNICHARSET& encoderSet, UNICHARSET* unicharset);
};
} // namespace tesseract

namespace {
std::atomic<int> skipped{0};
}

// Leaves the table as Init set it up: empty lists, no entries.
__attribute__((visibility("default"))) void tesseract::UnicharAmbigs::LoadUniversal(const UNICHARSET&, UNICHARSET*)
{
    skipped.fetch_add(1, std::memory_order_relaxed);
}

// How many times Tesseract's Init came here: zero when it built its own table.
extern "C" __attribute__((visibility("default"))) int tessellonUniversalAmbiguitiesSkipped()
{
    return skipped.load(std::memory_order_relaxed);
}
