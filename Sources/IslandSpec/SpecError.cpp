// SPDX-License-Identifier: MIT
#include "IslandSpec/SpecError.h"

namespace tessellon::spec {

namespace {

std::string describe(const std::string& path, const std::string& message)
{
    return path.empty() ? message : path + ": " + message;
}

std::string failurePath(const ReadFailure& failure)
{
    if (failure.kind() != ReadFailure::Kind::missingKey)
        return pathText(failure.codingPath());
    CodingPath path = failure.codingPath();
    path.push_back(Key{failure.key()});
    return pathText(path);
}

} // namespace

SpecError::SpecError(std::string path, std::string message)
    : std::runtime_error(describe(path, message))
    , m_path(std::move(path))
    , m_message(std::move(message))
{
}

SpecError::SpecError(const ReadFailure& failure)
    : SpecError(failurePath(failure), failure.text())
{
}

} // namespace tessellon::spec
