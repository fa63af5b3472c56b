// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/LazyLibrary.h"

#include <archive.h>
#include <archive_entry.h>

namespace tessellon {

// The libarchive functions this application calls. libarchive and what it brings (libxml2,
// nettle, bzip2, acl) are opened the first time an archive is read or written, not at launch.
#define TESSELLON_LIBARCHIVE_FUNCTIONS(F) \
    F(archive_entry_filetype) \
    F(archive_entry_free) \
    F(archive_entry_new) \
    F(archive_entry_pathname) \
    F(archive_entry_perm) \
    F(archive_entry_set_filetype) \
    F(archive_entry_set_gid) \
    F(archive_entry_set_gname) \
    F(archive_entry_set_mtime) \
    F(archive_entry_set_pathname) \
    F(archive_entry_set_perm) \
    F(archive_entry_set_size) \
    F(archive_entry_set_uid) \
    F(archive_entry_set_uname) \
    F(archive_entry_size) \
    F(archive_entry_symlink) \
    F(archive_free) \
    F(archive_read_data) \
    F(archive_read_data_skip) \
    F(archive_read_disk_descend) \
    F(archive_read_disk_new) \
    F(archive_read_disk_open) \
    F(archive_read_disk_set_behavior) \
    F(archive_read_disk_set_standard_lookup) \
    F(archive_read_disk_set_symlink_physical) \
    F(archive_read_new) \
    F(archive_read_next_header) \
    F(archive_read_next_header2) \
    F(archive_read_open_filename) \
    F(archive_read_support_filter_all) \
    F(archive_read_support_format_tar) \
    F(archive_read_support_format_zip) \
    F(archive_write_close) \
    F(archive_write_data) \
    F(archive_write_header) \
    F(archive_write_new) \
    F(archive_write_open_filename) \
    F(archive_write_set_format_zip)

struct LibArchiveFunctions {
    TESSELLON_LIBARCHIVE_FUNCTIONS(TESSELLON_LAZY_MEMBER)
};

// The functions, the library opened on the first call from any thread; throws
// core::LazyLibrary::Missing (a std::runtime_error) when it cannot be opened.
const LibArchiveFunctions& libarchive();

} // namespace tessellon
