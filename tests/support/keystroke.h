// SPDX-License-Identifier: MIT
// A keystroke the keyboard made (or did not), against a case's expectation:
// `character` -1 means none is made.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "platform/keys.h"

inline testing::AssertionResult SameKeystroke(const std::optional<KeyCodes>& stroke, int character, int scan) {
    if (character < 0) {
        if (!stroke) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "made " << int{stroke->character} << " " << int{stroke->scan} << ", expected no keystroke";
    }
    if (!stroke) return testing::AssertionFailure() << "made no keystroke, expected " << character << " " << scan;
    if (stroke->character == character && stroke->scan == scan) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "made " << int{stroke->character} << " " << int{stroke->scan} << ", expected "
                                       << character << " " << scan;
}
