// SPDX-License-Identifier: MIT
#include "TessellonCore/RedactionVersion.h"

#include "RedactionDigest.h"

namespace tessellon::core {

std::string_view redactionRulesVersion() noexcept
{
    return TESSELLON_REDACTION_DIGEST;
}

} // namespace tessellon::core
