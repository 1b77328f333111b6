# Reads a compile_commands.json as CMake writes it, one key a line, for the script loaded after
# this one (awk -f compile_commands.awk -f SCRIPT): each entry's command, file and directory are
# in the variables of those names by the time SCRIPT's rules see the line that ends the entry.
function entry_value(line) {
  sub(/^[[:space:]]*"[a-z]+": "/, "", line)
  sub(/",?[[:space:]]*$/, "", line)
  return line
}

/^[[:space:]]*\{[[:space:]]*$/ {
  command = ""
  file = ""
  directory = ""
}

/^[[:space:]]*"command": / {
  command = entry_value($0)
}

/^[[:space:]]*"file": / {
  file = entry_value($0)
}

/^[[:space:]]*"directory": / {
  directory = entry_value($0)
}
