#pragma once

// The launcher's rules stated once more, as plainly as possible and without any of
// the launcher's code (the lower-case mapping comes straight from UnicodeData.txt,
// not from the generated table), so that the fuzz targets can compare against them.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>

#include "fuzz_support.h"

#ifndef LAUNCHER_UNICODE_DATA
#error "LAUNCHER_UNICODE_DATA must name UnicodeData.txt"
#endif

namespace fuzz::reference {

inline bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Code point -> its simple lower-case mapping (field 13), for those that have one.
inline const std::unordered_map<char32_t, char32_t>& simple_lower_case_mapping() {
  static const std::unordered_map<char32_t, char32_t> mapping = [] {
    std::unordered_map<char32_t, char32_t> read;
    std::ifstream data(LAUNCHER_UNICODE_DATA);
    std::string line;
    while (std::getline(data, line)) {
      std::vector<std::string> fields(1);
      for (const char c : line) {
        if (c == ';') {
          fields.emplace_back();
        } else {
          fields.back().push_back(c);
        }
      }
      if (fields.size() > 13 && !fields[13].empty()) {
        read[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] =
            static_cast<char32_t>(std::stoul(fields[13], nullptr, 16));
      }
    }
    // A missing or cut file would quietly turn every lower-case check into a no-op.
    if (read.size() < 1000) {
      std::fprintf(stderr, "cannot read the lower-case mapping from %s\n", LAUNCHER_UNICODE_DATA);
      std::abort();
    }
    return read;
  }();
  return mapping;
}

inline Text lower_case(TextView text) {
  const auto& mapping = simple_lower_case_mapping();
  Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code_point = text[i];
    const bool pair = is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1]);
    if (pair) {
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (is_high_surrogate(text[i]) || is_low_surrogate(text[i])) {
      out.push_back(text[i]);  // a lone surrogate stays as it is
      continue;
    }
    if (const auto found = mapping.find(code_point); found != mapping.end()) code_point = found->second;
    if (code_point >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code_point));
    }
  }
  return out;
}

// --- program lookup

inline Texts extension_list(TextView pathext) {
  const Text lowered = lower_case(pathext.empty() ? TextView{u".COM;.EXE;.BAT;.CMD"} : pathext);
  Texts extensions;
  for (const Text& piece : split_at(lowered, u';')) {
    if (piece.empty()) continue;
    extensions.push_back(piece.front() == u'.' ? piece : u"." + piece);
  }
  return extensions;
}

// Split first, with the quotes still in; only then are they all removed.
inline Texts path_entries(TextView path) {
  Texts entries(1);
  bool quoted = false;
  for (const char16_t unit : path) {
    if (unit == u'"') quoted = !quoted;
    if (unit == u';' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back().push_back(unit);
    }
  }
  for (Text& entry : entries) std::erase(entry, u'"');
  return entries;
}

inline std::size_t unquoted_semicolons(TextView path) {
  std::size_t count = 0;
  std::size_t quotes_before = 0;
  for (const char16_t unit : path) {
    if (unit == u'"') ++quotes_before;
    if (unit == u';' && quotes_before % 2 == 0) ++count;
  }
  return count;
}

inline bool has_separator(TextView name) { return name.find_first_of(u":\\/") != TextView::npos; }

inline bool has_extension(TextView path) {
  const std::size_t last_separator = path.find_last_of(u":\\/");
  const TextView last_component = last_separator == TextView::npos ? path : path.substr(last_separator + 1);
  return last_component.find(u'.') != TextView::npos;
}

inline Texts candidates_of(const Text& place, const Texts& extensions) {
  if (extensions.empty()) return {place};
  Texts candidates;
  if (has_extension(place)) candidates.push_back(place);
  for (const Text& extension : extensions) candidates.push_back(place + extension);
  return candidates;
}

// --- program start

inline Text quoted_argument(TextView argument) {
  if (argument.empty()) return u"\"\"";
  if (argument.find_first_of(u" \t\"") == TextView::npos) return Text{argument};
  const bool enclosed = argument.find_first_of(u" \t") != TextView::npos;
  Text out = enclosed ? u"\"" : u"";
  std::size_t backslash_run = 0;  // backslashes directly before the current unit
  for (const char16_t unit : argument) {
    if (unit == u'"') {
      out.append(backslash_run, u'\\');  // the run already written, doubled
      out += u"\\\"";
    } else {
      out.push_back(unit);
    }
    backslash_run = unit == u'\\' ? backslash_run + 1 : 0;
  }
  if (enclosed) {
    out.append(backslash_run, u'\\');
    out.push_back(u'"');
  }
  return out;
}

inline Text command_line(const Texts& arguments) {
  Text line;
  for (std::size_t i = 0; i < arguments.size(); ++i) line += (i ? u" " : u"") + quoted_argument(arguments[i]);
  return line;
}

// How a double quote right after a double quote inside a quoted part is read. The
// classic rules give it no meaning of its own (every unescaped quote toggles);
// later run-time libraries read it as a literal quote, ending or keeping the quoted
// part. A well-quoted line must not depend on the choice.
enum class DoubledQuote { toggles, literal_and_ends_quoting, literal_and_stays_quoted };

// The arguments after the program name, as a Windows program's start-up code splits
// its command line: 2n backslashes + quote give n backslashes and toggle quoting,
// 2n+1 backslashes + quote give n backslashes and a literal quote, other backslashes
// are literal, blanks and tabs outside quotes separate.
inline Texts parse_arguments_after_program_name(TextView line, DoubledQuote doubled) {
  std::size_t i = 0;
  // The program name: quotes group, backslashes are plain.
  for (bool quoted = false; i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t')); ++i) {
    if (line[i] == u'"') quoted = !quoted;
  }
  Texts arguments;
  for (;;) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i == line.size()) return arguments;
    Text argument;
    bool quoted = false;
    while (i < line.size()) {
      const char16_t unit = line[i];
      if (unit == u'\\') {
        std::size_t run = 0;
        for (; i < line.size() && line[i] == u'\\'; ++i) ++run;
        if (i < line.size() && line[i] == u'"') {
          argument.append(run / 2, u'\\');
          if (run % 2 == 1) {
            argument.push_back(u'"');
            ++i;
          }  // even: the quote is read as such on the next round
        } else {
          argument.append(run, u'\\');
        }
      } else if (unit == u'"') {
        if (quoted && doubled != DoubledQuote::toggles && i + 1 < line.size() && line[i + 1] == u'"') {
          argument.push_back(u'"');
          i += 2;
          if (doubled == DoubledQuote::literal_and_ends_quoting) quoted = false;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else if (!quoted && (unit == u' ' || unit == u'\t')) {
        break;
      } else {
        argument.push_back(unit);
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
}

inline Text environment_block(const Texts& entries) {
  if (entries.empty()) return Text(2, u'\0');
  Text block;
  for (const Text& entry : entries) block += entry + u'\0';
  return block + u'\0';
}

inline Texts entries_of_block(TextView block) {
  Texts entries;
  for (const Text& piece : split_at(block, u'\0')) {
    if (piece.empty()) break;
    entries.push_back(piece);
  }
  return entries;
}

}  // namespace fuzz::reference
