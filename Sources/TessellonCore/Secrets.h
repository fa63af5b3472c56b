// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace tessellon::core {

// Stands in the place of every secret that redactSecrets removes.
inline constexpr std::string_view secretMark = "[secret]";

// The text with every recognised password, key and token replaced by secretMark: private key
// blocks, web tokens, values of names that say they hold a secret (in any case, quoted or not,
// after a sign, a tab or a blank; in a sentence only a value that looks generated; placeholders,
// prose, types and code stay), names written as words and prompts ("Client Secret:", "Enter
// password:", "Password (again):", in the languages the private-window rules know), .netrc lines,
// authorization headers' credentials, cookies, the password of an address, providers' keys and
// tokens, storage account keys and access signatures, passwords given to commands, lines of the
// database clients' and web servers' password files, wireless keys, age secret keys, one-time codes
// after a cue that names one, card numbers that pass the Luhn check and have a card's shape,
// bank account numbers whose check digits hold, generated values of any name, and long generated
// runs (names made of words stay). Invisible characters are taken out, full-width letters read as
// ASCII and no-break spaces as spaces before matching; a text in which a secret is found comes
// back in that form. Whatever the other rules keep, nothing the eight defined patterns and the
// long-run rule name is left but the mark (a capital name's value goes whatever it reads as).
// Every rule costs linear time. Never fails; a text without secrets comes back byte for byte, and
// redacting twice changes nothing more. Safe to call from any thread.
std::string redactSecrets(std::string_view text);
// Whether redactSecrets could change the text: false for most texts, found without converting
// them. For callers that would otherwise copy every text to compare. Safe from any thread.
bool mayHoldSecrets(std::string_view text);

// The text's first maxCharacters characters (grapheme clusters), redacted as the whole text would
// be: a secret the cut goes through is replaced whole, not left as a piece too short for its rule
// (a mark at the cut is kept whole, so the result may pass the count by its length). For texts that
// are stored cut. Safe from any thread.
std::string redactedPrefix(std::string_view text, std::size_t maxCharacters);

// The same for text read from a picture by text recognition, which distorts secrets so the exact
// patterns miss them: underscores read as blanks, blanks added inside long runs, "://" read as
// ": //", the dashes of a key block's boundary lines read as letters. Where a secret's shape or cue
// is, the text is first put back into the shapes the patterns know (a secret's name joined, its
// value taken to the line's end, a key taken from its prefix to the line's end, the pieces of a
// generated run taken together); other text keeps its wording, and so does a line whose rewrite
// brought no secret to light ("AUTHOR=Ann Example"). Then it is redacted, and every line
// that still shows a cue of a secret (a name holding KEY, SECRET, TOKEN, PASS or CREDENTIAL, a
// private key's BEGIN line, a password in an address, a key's prefix) without the mark in its place
// is dropped whole, as is a line longer than any picture holds. A key block whose first line was
// read as written goes as the exact redaction takes it: to its end line, or to the end of the text
// when there is none. Otherwise it becomes one line of the mark however its boundary lines were
// read: from its first line to its end line, or to the end of its body when the end line was lost,
// or, when neither was read, a run of lines that look like a base64 body. A lone letter between the pieces of a generated run is taken as recognition's noise.
// Not for other texts: their redaction stays exact. Safe to call from any thread.
std::string redactRecognizedText(std::string_view text);

// Compiles the patterns the functions above use, which they otherwise do at their first call: for
// a worker at launch, so that first call does not. Safe from any thread.
void prepareSecretPatterns();

// Whether a window title names an environment file (.env, prod.env, .env.local, .envrc), whose
// screen must not be read. A window without a title does not show one. Safe to call from any thread.
bool showsSecretsFile(std::string_view windowTitle);

} // namespace tessellon::core
