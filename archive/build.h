// Which build of the archive reader a file belongs to. The reader is built
// twice from the same sources: QV_NAME_CAPACITY (the longest member name or
// path text kept) is 259 for the graphical reader and 79 for the text
// reader, and its types differ with it. Every name of archive/ lives in an
// inline namespace of its build, cap259 or cap79:
//
//   namespace qv::archive::inline QV_ARCHIVE_BUILD { ... }
//
// so one program can link both builds. qv::archive::X is X of the build a
// target links (its QV_NAME_CAPACITY); qv::archive::cap79::X names the text
// reader's explicitly, wherever that build's headers are included.
//
// archive/zip/ alone stays outside: the ZIP records, which no capacity
// changes, are read there once (qv_zip_records) for both builds and for the
// libraries that link neither.
#pragma once

#ifndef QV_NAME_CAPACITY
#define QV_NAME_CAPACITY 259
#endif

#define QV_ARCHIVE_BUILD_NAMED(capacity) cap##capacity
#define QV_ARCHIVE_BUILD_OF(capacity) QV_ARCHIVE_BUILD_NAMED(capacity)
#define QV_ARCHIVE_BUILD QV_ARCHIVE_BUILD_OF(QV_NAME_CAPACITY)
