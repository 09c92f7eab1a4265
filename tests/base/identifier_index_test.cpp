#include "base/identifier_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace wdn {
namespace {

std::string numbered(std::string prefix, long number) {
    prefix += std::to_string(number);
    return prefix;
}

// The index against the plain scan of the rules, on a table with many identifiers that
// repeat, so that probe chains are long and cross each other.
TEST(IdentifierIndex, AgreesWithTheScanForFirstAndLastMatch) {
    std::mt19937 random(7);
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back(numbered("N", random() % 1500));
    const auto id_of = [&](int32_t i) { return std::string_view(ids[i]); };
    IdentifierIndex first;
    IdentifierIndex last;
    first.build(static_cast<int32_t>(ids.size()), id_of, IdentifierIndex::Keep::first);
    last.build(static_cast<int32_t>(ids.size()), id_of, IdentifierIndex::Keep::last);
    for (int k = 0; k < 1600; ++k) {
        const std::string id = numbered("N", k);
        int32_t expected_first = -1;
        int32_t expected_last = -1;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] != id) continue;
            if (expected_first < 0) expected_first = static_cast<int32_t>(i);
            expected_last = static_cast<int32_t>(i);
        }
        ASSERT_EQ(first.find(id, id_of), expected_first) << id;
        ASSERT_EQ(last.find(id, id_of), expected_last) << id;
    }
    EXPECT_EQ(first.count(), 5000);
}

// Filled one record at a time, as records are added, the index keeps the first of each
// identifier and tells the caller whether its identifier was new.
TEST(IdentifierIndex, InsertKeepsTheFirstRecordOfEachIdentifier) {
    std::mt19937 random(11);
    std::vector<std::string> ids;
    IdentifierIndex index;
    index.reserve(3000);
    const auto id_of = [&](int32_t i) { return std::string_view(ids[i]); };
    std::vector<int32_t> first_of(1000, -1);
    for (int32_t i = 0; i < 3000; ++i) {
        const int32_t k = static_cast<int32_t>(random() % 1000);
        const std::string id = numbered("N", k);
        // The record is added only after the call, as coordinate completion adds its own.
        const int32_t found = index.insert(id, static_cast<int32_t>(ids.size()), id_of);
        ids.push_back(id);
        if (first_of[k] < 0) first_of[k] = i;
        ASSERT_EQ(found, first_of[k]) << id;
    }
    int32_t distinct = 0;
    for (int32_t k = 0; k < 1000; ++k) {
        EXPECT_EQ(index.find(numbered("N", k), id_of), first_of[k]);
        distinct += first_of[k] >= 0;
    }
    EXPECT_EQ(index.count(), distinct);
    EXPECT_EQ(index.find("absent", id_of), -1);
}


}  // namespace
}  // namespace wdn
