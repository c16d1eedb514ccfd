#pragma once
// Rows of a case table named by their `name` member: gtest prints a row by
// its name (in "GetParam() = ..." and in failure messages) and names each
// instantiation after it, so a failure names its row.
//
//   struct ReadCase {
//       const char* name;
//       ...
//   };
//   using test_support::PrintTo; // beside the row types, where gtest looks
//   ...
//   INSTANTIATE_TEST_SUITE_P(, Reading, ::testing::ValuesIn(kReadCases),
//                            test_support::RowName);

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace test_support {

template <class Row>
concept NamedRow = requires(const Row& row) {
    std::string(row.name);
};

template <NamedRow Row> void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P.
inline constexpr auto RowName = []<NamedRow Row>(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.name);
};

} // namespace test_support
