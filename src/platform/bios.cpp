// SPDX-License-Identifier: MIT
// The BIOS data area and the keyboard service built on its buffer.
#include <cstring>

#include "devices.h"

uint8_t BiosDataArea[256] = {};

namespace {

// The keyboard buffer: 16 words, one always left free so that a full buffer
// is told from an empty one.
constexpr uint16_t BufferStart = 0x1E;
constexpr uint16_t BufferEnd = 0x3E;

uint16_t NextSlot(uint16_t offset) {
    offset = static_cast<uint16_t>(offset + 2);
    return offset >= BufferEnd ? BufferStart : offset;
}

// The program may store any value in the head and tail words; outside the
// buffer they would index memory the keyboard does not own.
uint16_t InBuffer(uint16_t offset) {
    return offset >= BufferStart && offset < BufferEnd ? static_cast<uint16_t>(offset & ~1u) : BufferStart;
}

}  // namespace

void ResetBiosData() {
    std::memset(BiosDataArea, 0, sizeof BiosDataArea);
    BiosWriteWord(BiosKeyboardHead, BufferStart);
    BiosWriteWord(BiosKeyboardTail, BufferStart);
}

void CopyBiosState(StateCopy& copy) { copy(BiosDataArea); }

uint16_t BiosReadWord(uint16_t offset) {
    if (offset >= sizeof BiosDataArea - 1) {
        return 0;  // past the area
    }
    return static_cast<uint16_t>(BiosDataArea[offset] | BiosDataArea[offset + 1] << 8);
}

void BiosWriteWord(uint16_t offset, uint16_t value) {
    if (offset >= sizeof BiosDataArea - 1) {
        return;
    }
    BiosDataArea[offset] = static_cast<uint8_t>(value);
    BiosDataArea[offset + 1] = static_cast<uint8_t>(value >> 8);
}

size_t KeyboardSlotBefore(uint16_t offset) {
    uint16_t slot = offset <= BufferStart || offset >= BufferEnd ? BufferEnd - 2 : static_cast<uint16_t>(offset - 2);
    return static_cast<size_t>((slot - BufferStart) / 2);
}

uint16_t KeyboardSlotWord(size_t slot) {
    return BiosReadWord(static_cast<uint16_t>(BufferStart + 2 * (slot % KeyboardSlots)));
}

bool KeyboardPush(uint8_t character, uint8_t scan) {
    uint16_t tail = InBuffer(BiosReadWord(BiosKeyboardTail));
    uint16_t next = NextSlot(tail);
    if (next == BiosReadWord(BiosKeyboardHead)) {
        return false;  // full: the keystroke is lost, as on the PC
    }
    BiosWriteWord(tail, static_cast<uint16_t>(scan << 8 | character));
    BiosWriteWord(BiosKeyboardTail, next);
    return true;
}

uint16_t BiosReadKeystroke() {
    ClockWaitForKeystroke();
    uint16_t head = InBuffer(BiosReadWord(BiosKeyboardHead));
    uint16_t keystroke = BiosReadWord(head);
    BiosWriteWord(BiosKeyboardHead, NextSlot(head));
    return keystroke;
}

bool BiosKeystrokeWaiting() {
    ClockPoll();
    return BiosReadWord(BiosKeyboardHead) != BiosReadWord(BiosKeyboardTail);
}
