// A record of the host's layout from the bytes a fixture writer made, for
// the layout tests: the writer's size must be the record's to the byte.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

template <typename Record> Record FromBytes(const std::string& bytes) {
    Record record;
    EXPECT_EQ(bytes.size(), sizeof record);
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}
