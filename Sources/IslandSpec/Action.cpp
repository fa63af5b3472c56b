// SPDX-License-Identifier: MIT
#include "IslandSpec/Action.h"

#include "IslandSpec/Hashing.h"
#include "IslandSpec/Regex.h"
#include "IslandSpec/ScriptName.h"

namespace tessellon::spec {

namespace {

std::map<std::string, std::string> readTexts(const Reader& reader)
{
    std::map<std::string, std::string> texts;
    for (const auto& [key, value] : reader.object())
        texts.emplace_hint(texts.end(), key, reader.child(key, value).string());
    return texts;
}

void addTarget(std::vector<Action::Target>& targets, const char* key, const std::optional<std::string>& state)
{
    if (state)
        targets.push_back({key, *state});
}

} // namespace

Action Action::read(const Reader& reader)
{
    if (const std::string* word = reader.value().string()) {
        if (*word == "dismiss")
            return {Dismiss{}};
        if (*word == "start_over")
            return {StartOver{}};
        reader.refuse("unknown action: " + *word);
    }
    const auto& members = reader.object();

    if (auto script = reader.member("run")) {
        Run run;
        run.script = readScriptName(*script);
        run.whileRunning = reader.optionalString("while");
        run.then = reader.optionalString("then");
        run.otherwise = reader.optionalString("else");
        run.streamTo = reader.optionalString("stream_to");
        return {std::move(run)};
    }
    if (auto prompt = reader.member("ask")) {
        Ask ask;
        ask.prompt = prompt->string();
        auto streamTo = reader.member("stream_to");
        if (!streamTo)
            throw ReadFailure::missing(reader.codingPath(), "stream_to");
        ask.streamTo = streamTo->string();
        ask.whileRunning = reader.optionalString("while");
        ask.then = reader.optionalString("then");
        ask.otherwise = reader.optionalString("else");
        return {std::move(ask)};
    }
    if (auto text = reader.member("reply"))
        return {Reply{text->string()}};
    if (auto text = reader.member("copy"))
        return {Copy{text->string()}};
    if (auto text = reader.member("copy_image"))
        return {CopyImage{text->string()}};
    if (auto text = reader.member("paste_in"))
        return {PasteIn{text->string()}};
    if (auto text = reader.member("open_url"))
        return {OpenURL{text->string()}};
    if (auto values = reader.member("set"))
        return {Set{readTexts(*values)}};
    if (auto state = reader.member("go"))
        return {Go{state->string()}};
    if (auto script = reader.member("refresh"))
        return {Refresh{readScriptName(*script)}};
    if (auto id = reader.member("open_widget")) {
        OpenWidget open;
        open.id = id->string();
        open.state = reader.optionalString("state");
        if (auto with = reader.member("with"))
            open.with = readTexts(*with);
        return {std::move(open)};
    }
    reader.refuse("unknown action: " + (members.empty() ? std::string("(empty)") : members.begin()->first));
}

std::vector<std::string> Action::templates() const
{
    switch (kind()) {
    case Kind::copy:
        return {std::get<Copy>(payload).text};
    case Kind::copyImage:
        return {std::get<CopyImage>(payload).text};
    case Kind::pasteIn:
        return {std::get<PasteIn>(payload).text};
    case Kind::openURL:
        return {std::get<OpenURL>(payload).text};
    case Kind::reply:
        return {std::get<Reply>(payload).text};
    case Kind::ask:
        return {std::get<Ask>(payload).prompt};
    case Kind::set: {
        std::vector<std::string> texts;
        for (const auto& [key, text] : std::get<Set>(payload).values)
            texts.push_back(text);
        return texts;
    }
    case Kind::openWidget: {
        std::vector<std::string> texts;
        for (const auto& [key, text] : std::get<OpenWidget>(payload).with)
            texts.push_back(text);
        return texts;
    }
    case Kind::run:
    case Kind::go:
    case Kind::refresh:
    case Kind::startOver:
    case Kind::dismiss:
        break;
    }
    return {};
}

std::vector<std::string> Action::inputsUsed() const
{
    static const Regex inputName = Regex::program(R"(\{\{\s*input\.([^}|\s]+))");
    std::vector<std::string> names;
    for (const std::string& text : templates()) {
        if (text.find("{{") == std::string::npos)
            continue;
        for (const auto& match : inputName.matches(text)) {
            const auto& group = *match.groups[0];
            names.push_back(text.substr(group.begin, group.end - group.begin));
        }
    }
    return names;
}

std::vector<Action::Target> Action::targets() const
{
    std::vector<Target> result;
    if (const auto* go = std::get_if<Go>(&payload)) {
        result.push_back({"go", go->state});
    } else if (const auto* run = std::get_if<Run>(&payload)) {
        addTarget(result, "while", run->whileRunning);
        addTarget(result, "then", run->then);
        addTarget(result, "else", run->otherwise);
    } else if (const auto* ask = std::get_if<Ask>(&payload)) {
        addTarget(result, "while", ask->whileRunning);
        addTarget(result, "then", ask->then);
        addTarget(result, "else", ask->otherwise);
    }
    return result;
}

} // namespace tessellon::spec

namespace {

using tessellon::spec::hashCombine;
using tessellon::spec::hashOf;

void combine(std::size_t& seed, const std::string& text)
{
    hashCombine(seed, hashOf(text));
}

void combine(std::size_t& seed, const std::optional<std::string>& text)
{
    hashCombine(seed, text.has_value());
    if (text)
        combine(seed, *text);
}

void combine(std::size_t& seed, const std::map<std::string, std::string>& texts)
{
    hashCombine(seed, texts.size());
    for (const auto& [key, text] : texts) {
        combine(seed, key);
        combine(seed, text);
    }
}

} // namespace

std::size_t std::hash<tessellon::spec::Action>::operator()(const tessellon::spec::Action& action) const noexcept
{
    using Action = tessellon::spec::Action;
    std::size_t seed = static_cast<std::size_t>(action.kind());
    switch (action.kind()) {
    case Action::Kind::run: {
        const auto& run = std::get<Action::Run>(action.payload);
        combine(seed, run.script);
        combine(seed, run.whileRunning);
        combine(seed, run.then);
        combine(seed, run.otherwise);
        combine(seed, run.streamTo);
        break;
    }
    case Action::Kind::ask: {
        const auto& ask = std::get<Action::Ask>(action.payload);
        combine(seed, ask.prompt);
        combine(seed, ask.streamTo);
        combine(seed, ask.whileRunning);
        combine(seed, ask.then);
        combine(seed, ask.otherwise);
        break;
    }
    case Action::Kind::set:
        combine(seed, std::get<Action::Set>(action.payload).values);
        break;
    case Action::Kind::openWidget: {
        const auto& open = std::get<Action::OpenWidget>(action.payload);
        combine(seed, open.id);
        combine(seed, open.state);
        combine(seed, open.with);
        break;
    }
    case Action::Kind::go:
        combine(seed, std::get<Action::Go>(action.payload).state);
        break;
    case Action::Kind::refresh:
        combine(seed, std::get<Action::Refresh>(action.payload).script);
        break;
    case Action::Kind::copy:
    case Action::Kind::copyImage:
    case Action::Kind::pasteIn:
    case Action::Kind::openURL:
    case Action::Kind::reply:
        combine(seed, action.templates().front());
        break;
    case Action::Kind::startOver:
    case Action::Kind::dismiss:
        break;
    }
    return seed;
}
