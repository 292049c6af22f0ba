/*
 * Builds the desktop entry that starts the program at login, and works out from an entry's text
 * whose it is and what switching the option may do to it. autostart_entry closes its text with a
 * checksum line; classify_autostart_entry recomputes that sum, so a change above the line makes
 * the entry the user's. autostart_step then turns that class and the wanted state into write,
 * remove or leave. The two Run key helpers at the end work apart from this.
 */
#include "autostart.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace veilora {
namespace {

// FNV-1a, 64 bits: enough to tell an edited entry from the one written.
std::string sum_of(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // Sixteen digits and the terminating null; the zero padding gives every sum the same width.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // On a last line without a newline `end` is npos, and substr then takes all that is left.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value of `key` in the [Desktop Entry] group, if set.
std::optional<std::string_view> entry_value(std::string_view text, std::string_view key) {
  bool in_group = false;
  std::optional<std::string_view> found;
  for (std::string_view line : lines_of(text)) {
    line = trimmed(line);
    if (line.starts_with('[')) {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group || !line.starts_with(key)) continue;
    std::string_view rest = trimmed(line.substr(key.size()));
    // Only blanks may stand between the key and its '=', so a longer key that merely begins with
    // `key` is passed over.
    if (!rest.starts_with('=')) continue;
    // The search goes on after a match: when the key is set twice, the last value counts.
    found = trimmed(rest.substr(1));
  }
  return found;
}

}  // namespace

std::string desktop_exec_quote(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      // Escaped for the quoting rule, then the backslash once more for the
      // string value the key is.
      quoted += "\\\\";
      quoted += c;
    } else if (c == '%') {
      // A single '%' starts a field code in an Exec key, so a literal one is doubled.
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string autostart_entry(std::string_view program) {
  std::string text;
  text.append("[Desktop Entry]\nType=Application\nName=Veilora\nExec=");
  text.append(desktop_exec_quote(program));
  text.append("\nIcon=veilora\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // Summed before the key is added, newline included: the same bytes that classify_autostart_entry
  // hashes.
  const std::string sum = sum_of(text);
  text.append(AUTOSTART_SUM_KEY);
  text.append(sum);
  text.push_back('\n');
  return text;
}

AutostartEntry classify_autostart_entry(const std::optional<std::string>& text) {
  if (!text) return AutostartEntry::None;
  const std::string_view all(*text);
  const auto at = all.rfind(AUTOSTART_SUM_KEY);
  // The key counts only at the start of a line, not inside another value.
  if (at != std::string_view::npos && (at == 0 || all[at - 1] == '\n')) {
    std::string_view written = all.substr(at + AUTOSTART_SUM_KEY.size());
    // One final newline is allowed for; any other text after the sum makes the comparison fail.
    if (written.ends_with('\n')) written.remove_suffix(1);
    if (written == sum_of(all.substr(0, at))) return AutostartEntry::Ours;
  }
  if (entry_value(all, "Hidden") == "true") return AutostartEntry::UserOff;
  if (entry_value(all, "X-GNOME-Autostart-enabled") == "false") return AutostartEntry::UserOff;
  return AutostartEntry::UserOn;
}

AutostartStep autostart_step(AutostartEntry found, bool on) {
  switch (found) {
    case AutostartEntry::None: return on ? AutostartStep::Write : AutostartStep::Leave;
    // Written again: the program may have moved since.
    case AutostartEntry::Ours: return on ? AutostartStep::Write : AutostartStep::Remove;
    case AutostartEntry::UserOn:
    case AutostartEntry::UserOff: return AutostartStep::Leave;
  }
  return AutostartStep::Leave;
}

std::string run_value(std::string_view program) {
  std::string value;
  value.push_back('"');
  value.append(program);
  value.push_back('"');
  return value;
}

bool startup_approved_off(std::string_view bytes) {
  // Only the lowest bit decides: a first byte of 3 means off, 2 means not off.
  return !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 1u) != 0;
}

}  // namespace veilora
