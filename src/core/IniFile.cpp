/*
 * Reads and edits INI text as a list of lines, and keeps nothing in memory between calls. Each
 * read loads the whole file, finds the section and parses its lines; single-value lookups go
 * through the section listing, so both see the same entries. A write loads the same lines, changes
 * or adds one entry and replaces the whole file, which keeps comments, blank lines and unknown
 * text. Both directions share one line parser, so a write finds the key a read would.
 */
#include "core/IniFile.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/Files.h"
#include "platform/StringUtils.h"

namespace relay {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct IniLine {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string name;  // the section name or the key
  std::string value;  // the raw text after "=" of an entry
};

// Only the first "=" splits an entry, so "A=b=c" is key "A" with value "b=c". A ";" starts a
// comment only at the front of a line; after a value it belongs to the value. A "[" without "]" is
// kOther and so does not end a section.
IniLine ParseLine(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  if (text.empty() || text.front() == ';') return {};
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return {};
    return {IniLine::kSection, std::string(TrimBlanks(text.substr(1, close - 1))), {}};
  }
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  return {IniLine::kEntry, std::string(TrimBlanks(text.substr(0, equals))), std::string(text.substr(equals + 1))};
}

std::string DecodeValue(std::string_view raw) {
  std::string_view value = TrimBlanks(raw);
  // The size check keeps a lone quote character from counting as its own pair. Only one outer pair
  // goes, after trimming, so quotes can protect blanks at the ends of a value.
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'')) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

struct IniText {
  std::vector<std::string> lines;
  std::string eol = "\n";  // a file written with CR LF keeps them
};

// Empty text for a missing file; nullopt when the file exists but cannot be read.
std::optional<IniText> ReadText(const std::string& fileName) {
  std::ifstream in(PathFromUtf8(fileName), std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return IniText{};
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::nullopt;
  IniText text;
  std::istringstream lines(content.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') {
      // The first line alone decides the line ending, and a write then gives it to all lines.
      if (text.lines.empty()) text.eol = "\r\n";
      line.pop_back();
    }
    text.lines.push_back(std::move(line));
  }
  return text;
}

// The lines [header, end) of the first section of that name.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<std::string>& lines,
                                                               std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine line = ParseLine(lines[i]);
    if (line.kind != IniLine::kSection || !SameText(line.name, section)) continue;
    // A later header of the same name also ends the section, so entries under that second header
    // are not found.
    std::size_t end = i + 1;
    while (end < lines.size() && ParseLine(lines[end]).kind != IniLine::kSection) ++end;
    return std::pair{i, end};
  }
  return std::nullopt;
}

}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  return ReadValue(section, key).value_or(std::string(defaultValue));
}

std::optional<std::string> IniFile::ReadValue(std::string_view section, std::string_view key) const {
  // The first of several equal keys wins. The vector returned by the call lives until the loop
  // ends, so its value can be moved out.
  for (auto& [name, value] : ReadSectionEntries(section)) {
    if (SameText(name, key)) return std::move(value);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionEntries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const auto text = ReadText(fFileName);
  if (!text) return entries;
  const auto range = FindSection(text->lines, section);
  if (!range) return entries;
  for (std::size_t i = range->first + 1; i < range->second; ++i) {
    IniLine line = ParseLine(text->lines[i]);
    if (line.kind == IniLine::kEntry) entries.emplace_back(std::move(line.name), DecodeValue(line.value));
  }
  return entries;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  auto text = ReadText(fFileName);
  // Treating an unreadable file as empty here would replace its whole content with this one entry.
  if (!text) throw EIniFileError("Unable to write to " + fFileName);
  auto& lines = text->lines;
  std::string entry = std::string(key) + "=" + std::string(value);
  if (const auto range = FindSection(lines, section)) {
    // Trails the last non-blank line, so a new key lands before the blank lines that separate
    // sections. With "[A]", "x=1", "", "[B]" a new key of A goes in at index 2, right after "x=1".
    std::size_t insertAt = range->first + 1;
    bool replaced = false;
    for (std::size_t i = range->first + 1; i < range->second && !replaced; ++i) {
      const IniLine line = ParseLine(lines[i]);
      if (line.kind == IniLine::kEntry && SameText(line.name, key)) {
        lines[i] = std::move(entry);
        replaced = true;
      } else if (!TrimBlanks(lines[i]).empty()) {
        insertAt = i + 1;
      }
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
  } else {
    // Sets the new section off with a blank line, unless the file is empty or already ends with
    // one.
    if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(entry));
  }
  std::string content;
  for (const auto& line : lines) content += line + text->eol;
  if (!ReplaceFileContent(fFileName, content)) throw EIniFileError("Unable to write to " + fFileName);
}

}  // namespace relay
