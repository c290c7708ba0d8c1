// Turns the bytes a terminal sends for keys into the PC's key stream: plain
// codes, and 0 followed by a scan code for extended keys. A pure routine
// over bytes and a "no byte came for a while" event, so it is tested alone.
#pragma once

#include "shortstring.h"

#include <cstdint>
#include <string_view>

// How long a lone Escape waits for a following byte before it is a key.
constexpr int EscapeWaitMs = 50;

enum class KeyDecoderState : uint8_t {
    Ground,
    Escape,    // ESC seen
    Csi,       // ESC [ and parameters
    LinuxFKey, // ESC [ [ (the Linux console's F1-F5)
    Ss3,       // ESC O and parameters
    Skip,      // an over-long sequence: dropped up to its final byte
    Mouse,     // ESC [ M and its three raw bytes
    Utf8,      // a multi-byte UTF-8 character
};

struct KeySequence {
    ShortString<15> bytes;
    uint8_t scanCode;
};

constexpr int KeyQueueCapacity = 256;
constexpr int KeyExtraCapacity = 32;

struct KeyDecoder {
    bool utf8; // the locale's bytes from 128 up are UTF-8
    KeyDecoderState state;
    ShortString<31> pending; // the sequence read so far, ESC included
    int utf8Left;            // continuation bytes still to come
    char32_t utf8Value;
    int mouseLeft;
    // Key strings terminfo gives that the grammar of ESC [ and ESC O
    // sequences does not already know.
    KeySequence extra[KeyExtraCapacity];
    int extraCount;
    // Decoded codes waiting to be taken; when full, new keys are lost.
    uint8_t queue[KeyQueueCapacity];
    int queueHead;
    int queueLength;
};

// Scan codes of the extended keys.
enum ScanCode : uint8_t {
    ScanF1 = 59, // F1..F10 are 59..68
    ScanHome = 71,
    ScanUp = 72,
    ScanPageUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPageDown = 81,
    ScanInsert = 82,
    ScanDelete = 83,
    ScanF11 = 133,
    ScanF12 = 134,
};

KeyDecoder NewKeyDecoder(bool utf8);
// Adds a terminal's own string for an extended key (from terminfo); strings
// that do not start with ESC, are too long or do not fit are ignored.
void AddKeySequence(KeyDecoder& decoder, std::string_view bytes, uint8_t scanCode);
void DecodeKeyByte(KeyDecoder& decoder, uint8_t byte);
// No byte came for EscapeWaitMs: a lone Escape is the Escape key; an
// unfinished sequence is dropped.
void DecodeKeyTimeout(KeyDecoder& decoder);
// True while an unfinished escape sequence waits for its next byte or the
// timeout.
bool KeyDecoderWaiting(const KeyDecoder& decoder);
bool KeyCodeReady(const KeyDecoder& decoder);
// The next code; 0 when none is ready (check KeyCodeReady first).
uint8_t TakeKeyCode(KeyDecoder& decoder);
