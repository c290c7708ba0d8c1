// The key decoder: ESC [ (CSI) and ESC O (SS3) sequences are parsed by their
// grammar, so every modifier form of a known key is recognised and every
// unknown sequence is dropped whole; terminfo's strings are matched first.
#include "keydecoder.h"

#include "cp437.h"

namespace {

constexpr uint8_t Esc = 0x1B;

void Push(KeyDecoder& d, uint8_t code) {
    if (d.queueLength == KeyQueueCapacity) return;
    d.queue[(d.queueHead + d.queueLength) % KeyQueueCapacity] = code;
    ++d.queueLength;
}

void PushExtended(KeyDecoder& d, uint8_t scanCode) {
    // Both codes or neither: a lone 0 would swallow the next key as its scan code.
    if (d.queueLength > KeyQueueCapacity - 2) return;
    Push(d, 0);
    Push(d, scanCode);
}

void Reset(KeyDecoder& d) {
    d.state = KeyDecoderState::Ground;
    d.pending.length = 0;
}

// The first parameter of a CSI or SS3 sequence, -1 when missing.
int FirstParameter(const KeyDecoder& d) {
    int value = -1;
    for (std::size_t i = 2; i < Size(d.pending); ++i) {
        const uint8_t ch = d.pending.chars[i];
        if (ch < '0' || ch > '9') break;
        value = (value < 0 ? 0 : value * 10) + (ch - '0');
        if (value > 1000) return 1000;
    }
    return value;
}

bool HasPrivateLeader(const KeyDecoder& d) {
    if (Size(d.pending) < 3) return false;
    const uint8_t ch = d.pending.chars[2];
    return ch == '<' || ch == '=' || ch == '>' || ch == '?';
}

// ESC [ n ~ and its rxvt forms with ^ $ @ for modifiers.
int TildeKey(int number) {
    switch (number) {
    case 1:
    case 7:
        return ScanHome;
    case 2:
        return ScanInsert;
    case 3:
        return ScanDelete;
    case 4:
    case 8:
        return ScanEnd;
    case 5:
        return ScanPageUp;
    case 6:
        return ScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return ScanF1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return ScanF1 + 5 + number - 17;
    case 23:
        return ScanF11;
    case 24:
        return ScanF12;
    default:
        return -1;
    }
}

// The letter finals shared by CSI and SS3 (lower case: rxvt's modified arrows).
int LetterKey(uint8_t final) {
    switch (final) {
    case 'A':
    case 'a':
        return ScanUp;
    case 'B':
    case 'b':
        return ScanDown;
    case 'C':
    case 'c':
        return ScanRight;
    case 'D':
    case 'd':
        return ScanLeft;
    case 'H':
        return ScanHome;
    case 'F':
        return ScanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return ScanF1 + (final - 'P');
    default:
        return -1;
    }
}

// A whole CSI or SS3 sequence has arrived; emits its key, if it is one.
void FinishSequence(KeyDecoder& d, uint8_t final) {
    const bool csi = d.state == KeyDecoderState::Csi;
    int key = -1;
    if (!HasPrivateLeader(d)) {
        const int first = FirstParameter(d);
        if (csi && (final == '~' || final == '^' || final == '$' || final == '@')) {
            key = TildeKey(first);
        } else if (first <= 1) {
            // A letter final with a first parameter above 1 is a report
            // (ESC [ row ; col R), not a key.
            key = LetterKey(final);
        }
    }
    Reset(d);
    if (key >= 0) PushExtended(d, uint8_t(key));
}

// The terminal's own string for a key, when the pending bytes are one and
// no longer string still may follow.
bool MatchExtra(KeyDecoder& d) {
    const std::string_view seen = View(d.pending);
    int match = -1;
    for (int i = 0; i < d.extraCount; ++i) {
        const std::string_view candidate = View(d.extra[i].bytes);
        if (candidate == seen) {
            match = i;
        } else if (candidate.size() > seen.size() && candidate.substr(0, seen.size()) == seen) {
            return false;
        }
    }
    if (match < 0) return false;
    const uint8_t scanCode = d.extra[match].scanCode;
    Reset(d);
    PushExtended(d, scanCode);
    return true;
}

void GroundByte(KeyDecoder& d, uint8_t byte);

void Utf8Start(KeyDecoder& d, uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) {
        d.utf8Left = 1;
        d.utf8Value = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        d.utf8Left = 2;
        d.utf8Value = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        d.utf8Left = 3;
        d.utf8Value = byte & 0x07;
    } else {
        return; // a stray continuation or an invalid lead byte
    }
    d.state = KeyDecoderState::Utf8;
}

void Utf8Byte(KeyDecoder& d, uint8_t byte) {
    if ((byte & 0xC0) != 0x80) {
        // The character broke off: drop it and take the byte afresh.
        Reset(d);
        GroundByte(d, byte);
        return;
    }
    d.utf8Value = (d.utf8Value << 6) | (byte & 0x3F);
    if (--d.utf8Left > 0) return;
    Reset(d);
    // Only bytes from 128 up: a pasted graphic form of a control (a smiley)
    // must never turn into a control key.
    const int ch = UnicodeToCp437High(d.utf8Value);
    if (ch >= 0) Push(d, uint8_t(ch));
}

void GroundByte(KeyDecoder& d, uint8_t byte) {
    if (byte == 0) return; // Ctrl-Space has no PC key
    if (byte == Esc) {
        d.state = KeyDecoderState::Escape;
        d.pending.length = 0;
        AppendChar(d.pending, Esc);
        return;
    }
    if (byte == 0x7F || byte == 0x08) {
        Push(d, 8);
        return;
    }
    if (byte < 0x80 || !d.utf8) {
        Push(d, byte);
        return;
    }
    Utf8Start(d, byte);
}

void SequenceByte(KeyDecoder& d, uint8_t byte) {
    if (byte < 0x20 || byte >= 0x7F) {
        // A control inside a sequence: the sequence was not one.
        Reset(d);
        GroundByte(d, byte);
        return;
    }
    if (Size(d.pending) == 31) {
        d.state = KeyDecoderState::Skip;
        d.pending.length = 0;
        if (byte >= 0x40) Reset(d);
        return;
    }
    AppendChar(d.pending, byte);
    if (MatchExtra(d)) return;
    if (d.state == KeyDecoderState::Csi && Size(d.pending) == 3) {
        if (byte == '[') {
            d.state = KeyDecoderState::LinuxFKey;
            return;
        }
        if (byte == 'M') {
            d.state = KeyDecoderState::Mouse; // X10 mouse report
            d.mouseLeft = 3;
            return;
        }
    }
    // Parameters and intermediates go on; '$' ends rxvt's shifted keys.
    const bool final = byte >= 0x40 || (d.state == KeyDecoderState::Csi && byte == '$');
    if (final) FinishSequence(d, byte);
}

} // namespace

KeyDecoder NewKeyDecoder(bool utf8) {
    KeyDecoder d{};
    d.utf8 = utf8;
    d.state = KeyDecoderState::Ground;
    return d;
}

void AddKeySequence(KeyDecoder& d, std::string_view bytes, uint8_t scanCode) {
    if (bytes.size() < 2 || bytes.size() > 15 || uint8_t(bytes[0]) != Esc) return;
    if (d.extraCount == KeyExtraCapacity) return;
    KeySequence& s = d.extra[d.extraCount++];
    s.bytes = MakeShort<15>(bytes);
    s.scanCode = scanCode;
}

void DecodeKeyByte(KeyDecoder& d, uint8_t byte) {
    switch (d.state) {
    case KeyDecoderState::Ground:
        GroundByte(d, byte);
        return;
    case KeyDecoderState::Escape:
        if (byte == '[' || byte == 'O') {
            AppendChar(d.pending, byte);
            d.state = byte == '[' ? KeyDecoderState::Csi : KeyDecoderState::Ss3;
            MatchExtra(d);
            return;
        }
        // Escape and then a key: the Escape key, then that key.
        Push(d, Esc);
        Reset(d);
        GroundByte(d, byte);
        return;
    case KeyDecoderState::Csi:
    case KeyDecoderState::Ss3:
        SequenceByte(d, byte);
        return;
    case KeyDecoderState::LinuxFKey:
        Reset(d);
        if (byte >= 'A' && byte <= 'E') PushExtended(d, uint8_t(ScanF1 + byte - 'A'));
        return;
    case KeyDecoderState::Skip:
        if (byte >= 0x40 && byte < 0x7F) Reset(d);
        return;
    case KeyDecoderState::Mouse:
        if (--d.mouseLeft == 0) Reset(d);
        return;
    case KeyDecoderState::Utf8:
        Utf8Byte(d, byte);
        return;
    }
}

void DecodeKeyTimeout(KeyDecoder& d) {
    const std::size_t seen = Size(d.pending);
    const bool waiting = KeyDecoderWaiting(d);
    const uint8_t second = seen >= 2 ? d.pending.chars[1] : 0;
    Reset(d);
    if (!waiting) return;
    // ESC alone, or ESC and "[" or "O" typed quickly: keys, not a sequence.
    if (seen == 1) {
        Push(d, Esc);
    } else if (seen == 2) {
        Push(d, Esc);
        Push(d, second);
    }
}

bool KeyDecoderWaiting(const KeyDecoder& d) {
    return d.state != KeyDecoderState::Ground && d.state != KeyDecoderState::Utf8;
}

bool KeyCodeReady(const KeyDecoder& d) {
    return d.queueLength > 0;
}

uint8_t TakeKeyCode(KeyDecoder& d) {
    if (d.queueLength == 0) return 0;
    const uint8_t code = d.queue[d.queueHead];
    d.queueHead = (d.queueHead + 1) % KeyQueueCapacity;
    --d.queueLength;
    return code;
}
