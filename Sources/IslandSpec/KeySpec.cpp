// SPDX-License-Identifier: MIT
#include "IslandSpec/KeySpec.h"

namespace tessellon::spec {

KeySpec KeySpec::read(const Reader& reader)
{
    KeySpec binding;
    const Reader key = reader.required("key");
    const std::string& text = key.string();
    auto combo = KeyCombo::parse(text);
    if (!combo)
        key.refuse("unknown key: " + text);
    binding.key = std::move(*combo);
    binding.label = reader.optionalString("label");
    binding.when = reader.optionalString("when");
    binding.actions = reader.required("do").list(Action::read);
    if (auto conditions = reader.member("visible_when"))
        binding.visibleWhen = Conditions::read(*conditions);
    return binding;
}

} // namespace tessellon::spec
