// The text reader's limits on an issue, which qvtool checks issues against:
// the table of stext.ss and the article pager's line slots.
#pragma once

#include <cstddef>

namespace qv::common {

// stext.ss fills at most 500 entries; an article's member name is cut to
// 13 characters.
inline constexpr int kTextContentsCapacity = 500;
inline constexpr std::size_t kTextFileNameCapacity = 13;
// An article is read into 1000 line slots of 73 characters.
inline constexpr int kTextArticleLineSlots = 1000;
inline constexpr std::size_t kTextArticleLineCapacity = 73;

}  // namespace qv::common
