// SPDX-License-Identifier: MIT
#include "IslandSpec/ReadFailure.h"

namespace tessellon::spec {

ReadFailure::ReadFailure(Kind kind, CodingPath path, std::string text)
    : std::runtime_error(text)
    , m_kind(kind)
    , m_path(std::move(path))
    , m_text(std::move(text))
{
}

ReadFailure ReadFailure::missing(CodingPath objectPath, std::string key)
{
    ReadFailure failure(Kind::missingKey, std::move(objectPath), "missing");
    failure.m_key = std::move(key);
    return failure;
}

} // namespace tessellon::spec
