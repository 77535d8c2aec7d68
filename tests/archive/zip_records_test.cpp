// The record layer against archives the tests' own builder writes: every
// field where APPNOTE puts it, and nothing read past the bytes given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/zip/extra_fields.h"
#include "archive/zip/method_names.h"
#include "archive/zip/records.h"
#include "tests/support/zip_builder.h"

namespace qv::archive::zip {
namespace {

using test::Bytes;
using test::ToBytes;
using test::ZipBuilder;

ByteSpan SpanOf(const std::string& text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }
std::string TextOf(ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ZipRecords, EveryRecordOfAZip64ArchiveReadsAsWritten) {
  ZipBuilder zip;
  test::ZipMember& m = zip.AddDeflated("dir/a.txt", ToBytes(std::string(300, 'a')));
  m.zip64 = true;
  m.flags = 0x0800;
  m.host_system = kHostUnix;
  m.external_attributes = 0100644u << 16;
  m.central_comment = "the comment";
  m.central_extra = std::string("UT\x05\x00\x01\x10\x20\x30\x40", 9);
  zip.comment = "archive";
  zip.zip64 = true;
  const Bytes bytes = zip.Build();
  const ByteSpan all(bytes);

  const auto end_at = FindLastSignature(all, kEndRecordSignature, EndRecord::kBytes);
  ASSERT_TRUE(end_at);
  const auto end = ParseEndRecord(all.subspan(*end_at));
  ASSERT_TRUE(end);
  EXPECT_EQ(end->entries, kZip64Marker16);
  EXPECT_EQ(end->directory_offset, kZip64Marker);
  EXPECT_EQ(end->comment_length, 7);

  const auto locator = ParseZip64Locator(all.subspan(*end_at - Zip64Locator::kBytes));
  ASSERT_TRUE(locator);
  EXPECT_EQ(locator->disks, 1u);
  const auto zip64 = ParseZip64EndRecord(all.subspan(locator->record_offset));
  ASSERT_TRUE(zip64);
  EXPECT_EQ(zip64->length(), *end_at - Zip64Locator::kBytes - locator->record_offset);
  EXPECT_EQ(zip64->entries, 1u);

  const auto entry = ParseCentralEntry(all.subspan(zip64->directory_offset));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->length(), zip64->directory_size);
  EXPECT_EQ(entry->host_system(), kHostUnix);
  EXPECT_EQ(entry->flags, kFlagUtf8);
  EXPECT_EQ(entry->method, 8);
  EXPECT_EQ(entry->dos_date_time, test::kDefaultDosTime);
  EXPECT_EQ(entry->crc32, test::ZlibCrc32(m.data));
  EXPECT_EQ(entry->size, kZip64Marker);
  EXPECT_EQ(entry->header_offset, kZip64Marker);
  EXPECT_EQ(entry->external_attributes, 0100644u << 16);
  EXPECT_EQ(TextOf(entry->name), "dir/a.txt");
  EXPECT_EQ(TextOf(entry->comment), "the comment");
  const auto field = FindExtraField(entry->extra, kZip64FieldId);
  ASSERT_TRUE(field);
  const Zip64Values values = ParseZip64Field(*field, {true, true, true});
  EXPECT_TRUE(values.complete);
  EXPECT_EQ(values.size, 300u);
  EXPECT_EQ(values.packed_size, m.packed.size());
  EXPECT_EQ(values.header_offset, 0u);
  const auto time = FindExtraField(entry->extra, kExtendedTimeFieldId);
  ASSERT_TRUE(time);
  EXPECT_EQ(ParseExtendedTimeMtime(*time), 0x40302010);

  const auto local = ParseLocalHeader(all);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->method, 8);
  EXPECT_EQ(local->packed_size, kZip64Marker);
  const auto fields = SplitLocalFields(*local, all.subspan(LocalHeader::kBytes));
  ASSERT_TRUE(fields);
  EXPECT_EQ(TextOf(fields->name), "dir/a.txt");
  EXPECT_TRUE(FindExtraField(fields->extra, kZip64FieldId));
  EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(local->length()),
                  all.begin() + static_cast<std::ptrdiff_t>(local->length() + m.packed.size())),
            m.packed);
}

TEST(ZipRecords, ARecordShortByOneByteOrWithoutItsSignatureIsNone) {
  ZipBuilder zip;
  zip.Add("a.txt", "alpha").central_comment = "c";
  const Bytes bytes = zip.Build();
  const ByteSpan all(bytes);
  const std::size_t central_at = 30 + 5 + 5, end_at = bytes.size() - EndRecord::kBytes;
  const std::size_t entry_length = CentralEntry::kBytes + 5 + 1;
  EXPECT_TRUE(ParseLocalHeader(all.first(LocalHeader::kBytes)));
  EXPECT_FALSE(ParseLocalHeader(all.first(LocalHeader::kBytes - 1)));
  EXPECT_FALSE(ParseLocalHeader(all.subspan(1)));
  EXPECT_TRUE(ParseCentralEntry(all.subspan(central_at, entry_length)));
  EXPECT_FALSE(ParseCentralEntry(all.subspan(central_at, entry_length - 1)));  // its comment cut
  EXPECT_EQ(CentralEntryLength(all.subspan(central_at, CentralEntry::kBytes)), entry_length);
  EXPECT_FALSE(CentralEntryLength(all.subspan(central_at, CentralEntry::kBytes - 1)));
  EXPECT_FALSE(ParseCentralEntry(all.subspan(0, entry_length)));  // a local header there
  EXPECT_TRUE(ParseEndRecord(all.subspan(end_at)));
  EXPECT_FALSE(ParseEndRecord(all.subspan(end_at, EndRecord::kBytes - 1)));
  EXPECT_FALSE(ParseZip64Locator(all.subspan(end_at)));
  EXPECT_FALSE(ParseZip64EndRecord(all.subspan(end_at)));
  EXPECT_FALSE(SignatureAt(all.first(3)));
}

TEST(ZipRecords, TheLastSignatureFoundLeavesItsRecordWithinTheBytes) {
  Bytes bytes = ToBytes(std::string(40, 'x'));
  for (std::size_t at : {2u, 10u, 30u}) bytes[at] = 'P', bytes[at + 1] = 'K', bytes[at + 2] = 5, bytes[at + 3] = 6;
  const ByteSpan all(bytes);
  EXPECT_EQ(FindLastSignature(all, kEndRecordSignature, 22), 10u);  // 30 leaves 10 bytes of 22
  EXPECT_EQ(FindLastSignature(all, kEndRecordSignature, 22, 10), 2u);
  EXPECT_EQ(FindLastSignature(all, kEndRecordSignature, 22, 2), std::nullopt);
  EXPECT_EQ(FindLastSignature(all, kEndRecordSignature, 4), 30u);
  EXPECT_EQ(FindLastSignature(all.first(21), kEndRecordSignature, 22), std::nullopt);
}

TEST(ZipRecords, DataDescriptorsOfEachForm) {
  Bytes bytes = {'P', 'K', 7, 8};
  test::PutLittle(bytes, 0x11223344, 4);
  test::PutLittle(bytes, 0x0000000500000006ull, 8);
  test::PutLittle(bytes, 0x0000000700000008ull, 8);
  const ByteSpan all(bytes);
  const auto wide = ParseDataDescriptor(all, {true, true});
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->crc32, 0x11223344u);
  EXPECT_EQ(wide->packed_size, 0x0000000500000006ull);
  EXPECT_EQ(wide->size, 0x0000000700000008ull);
  const auto narrow = ParseDataDescriptor(all.subspan(4), {false, false});
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->packed_size, 6u);
  EXPECT_EQ(narrow->size, 5u);
  EXPECT_FALSE(ParseDataDescriptor(all.subspan(4), {true, false}));        // no signature
  EXPECT_FALSE(ParseDataDescriptor(all.first(23), {true, true}));          // one byte short
  EXPECT_EQ((DescriptorForm{true, true}.length()), 24u);
}

TEST(ZipRecords, AZip64RecordSizeThatCannotBeAddedUpHasNoLength) {
  Zip64EndRecord record;
  record.record_size = ~0ull - 12;
  EXPECT_EQ(record.length(), ~0ull);
  record.record_size = ~0ull - 11;
  EXPECT_EQ(record.length(), std::nullopt);
}

TEST(ZipRecords, WrittenRecordsReadBack) {
  const std::string name = "name", extra = std::string("\x34\x12\x01\x00Z", 5), comment = "c";
  CentralEntry entry{.version_made_by = 0x031E, .version_needed = 20, .flags = 8, .method = 8,
                     .dos_date_time = 0x12345678, .crc32 = 0x9ABCDEF0, .packed_size = 11, .size = 22,
                     .disk_start = 0, .internal_attributes = 1, .external_attributes = 0x81A40000,
                     .header_offset = 33, .name = SpanOf(name), .extra = SpanOf(extra), .comment = SpanOf(comment)};
  Bytes bytes;
  AppendCentralEntry(bytes, entry);
  const auto read = ParseCentralEntry(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->length(), bytes.size());
  EXPECT_EQ(read->version_made_by, 0x031E);
  EXPECT_EQ(read->internal_attributes, 1);
  EXPECT_EQ(read->external_attributes, 0x81A40000u);
  EXPECT_EQ(read->header_offset, 33u);
  EXPECT_EQ(TextOf(read->extra), extra);
  EXPECT_EQ(TextOf(read->comment), "c");

  Bytes local;
  AppendLocalHeader(local, {.version_needed = 10, .flags = 1, .method = 6, .dos_date_time = 7, .crc32 = 8,
                            .packed_size = 9, .size = 10, .name_length = 11, .extra_length = 12});
  ASSERT_EQ(local.size(), LocalHeader::kBytes);
  const auto header = ParseLocalHeader(local);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->flags, 1);
  EXPECT_EQ(header->size, 10u);
  EXPECT_EQ(header->length(), LocalHeader::kBytes + 23);

  Bytes end;
  AppendEndRecord(end, {.disk = 1, .directory_disk = 2, .disk_entries = 3, .entries = 4, .directory_size = 5,
                        .directory_offset = 6, .comment_length = 7});
  const auto record = ParseEndRecord(end);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->directory_disk, 2);
  EXPECT_EQ(record->entries, 4);
  EXPECT_EQ(record->directory_offset, 6u);
}

TEST(ZipExtraFields, AFieldRunningPastTheBlockEndsTheWalkAsMalformed) {
  struct Row {
    const char* what;
    std::string block;
    std::vector<std::uint16_t> ids;
    bool malformed;
  };
  const Row rows[] = {
      {"two fields", std::string("\x01\x00\x00\x00\x55\x54\x01\x00\x01", 9), {0x0001, 0x5455}, false},
      {"three bytes of padding", std::string("\x01\x00\x00\x00\x00\x00\x00", 7), {0x0001}, false},
      {"a size one past", std::string("\x01\x00\x00\x00\x55\x54\x02\x00\x01", 9), {0x0001}, true},
      {"empty", "", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ExtraFields fields(SpanOf(row.block));
    std::vector<std::uint16_t> ids;
    while (const auto field = fields.Next()) ids.push_back(field->id);
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(fields.malformed(), row.malformed);
  }
  // A field found before the damage is found; one after it is not.
  const std::string damaged("\x01\x00\x00\x00\x55\x54\x09\x00\x01", 9);
  EXPECT_TRUE(FindExtraField(SpanOf(damaged), 0x0001));
  EXPECT_FALSE(FindExtraField(SpanOf(damaged), 0x5455));
}

TEST(ZipExtraFields, Zip64ValuesAreTakenInOrderForTheMarkedFieldsOnly) {
  const std::string field = test::Zip64Extra({10, 20}).substr(4);
  const ByteSpan data = SpanOf(field);
  const Zip64Values packed_only = ParseZip64Field(data, {false, true, false});
  EXPECT_EQ(packed_only.packed_size, 10u);  // the first value: the size is not marked
  EXPECT_FALSE(packed_only.size);
  EXPECT_TRUE(packed_only.complete);
  const Zip64Values all = ParseZip64Field(data, {true, true, true});
  EXPECT_EQ(all.size, 10u);
  EXPECT_EQ(all.packed_size, 20u);
  EXPECT_FALSE(all.header_offset);
  EXPECT_FALSE(all.complete);
  EXPECT_TRUE(ParseZip64Field({}, {}).complete);
}

TEST(ZipExtraFields, TheFieldsReadAndTheirRefusals) {
  EXPECT_EQ(ParseExtendedTimeMtime(SpanOf(std::string("\x01\xFF\xFF\xFF\xFF", 5))), -1);
  EXPECT_FALSE(ParseExtendedTimeMtime(SpanOf(std::string("\x02\x01\x00\x00\x00", 5))));  // no modification time
  EXPECT_FALSE(ParseExtendedTimeMtime(SpanOf(std::string("\x01\x01\x00\x00", 4))));

  const std::string unicode_path("\x01\x78\x56\x34\x12n\xC3\xA9v", 9);
  const auto path = ParseUnicodePathField(SpanOf(unicode_path));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->name_crc32, 0x12345678u);
  EXPECT_EQ(TextOf(path->name), "n\xC3\xA9v");
  EXPECT_FALSE(ParseUnicodePathField(SpanOf(std::string("\x02\x78\x56\x34\x12n", 6))));  // version 2

  struct Row {
    std::string data;
    bool read;
  };
  const Row aes[] = {
      {std::string("\x02\x00" "AE\x03\x08\x00", 7), true},
      {std::string("\x02\x00" "AX\x03\x08\x00", 7), false},      // vendor
      {std::string("\x03\x00" "AE\x03\x08\x00", 7), false},      // version
      {std::string("\x01\x00" "AE\x04\x08\x00", 7), false},      // strength
      {std::string("\x01\x00" "AE\x01\x08\x00\x00", 8), false},  // length
  };
  for (const Row& row : aes) EXPECT_EQ(ParseWinZipAesField(SpanOf(row.data)).has_value(), row.read) << row.data.size();
  const auto field = ParseWinZipAesField(SpanOf(aes[0].data));
  EXPECT_EQ(field->version, 2);
  EXPECT_EQ(field->strength, 3);
  EXPECT_EQ(field->real_method, 8);

  Bytes written;
  AppendExtendedTimeField(written, 0x01020304);
  const auto found = FindExtraField(written, kExtendedTimeFieldId);
  ASSERT_TRUE(found);
  EXPECT_EQ(ParseExtendedTimeMtime(*found), 0x01020304);
}

TEST(ZipMethodNames, NamesAndListingWords) {
  struct Row {
    std::uint16_t method;
    const char* name;
    const char* word;
  };
  const Row rows[] = {{0, "Stored", "stored"},         {3, "Reduce2", "reduced 2"},  {7, "method 7", "tokenized"},
                      {8, "Deflate", "deflated"},      {9, "Deflate64", "Deflate64"}, {12, "BZip2", "bzip2"},
                      {99, "WinZip AES", "AES"},       {200, "method 200", "method 200"}};
  for (const Row& row : rows) {
    EXPECT_EQ(MethodName(row.method), row.name) << row.method;
    EXPECT_EQ(MethodWord(row.method), row.word) << row.method;
  }
}

}  // namespace
}  // namespace qv::archive::zip
