# Writes a compile_commands.json, as CMake writes it (one key per line), again with one entry per
# source and distinct way of compiling it. A source that many targets compile (the module entry
# that every plug-in links) is then linted once per set of flags that can change what it reads,
# not once per target. Every flag counts but the output file and two kinds of -D: CMake's own
# TARGET_EXPORTS, which no source names, and the switch of another source (a name that some
# .cpp names, but neither this source nor any header does).
#
# awk -v names=FILE -f compile_commands.awk -f distinct_commands.awk compile_commands.json
# FILE: lines "H NAME" for every name in the project's headers, "C NAME" for those in its .cpp.
BEGIN {
  while ((getline line < names) > 0) {
    split(line, part, " ")
    named[part[1], part[2]] = 1
  }
  close(names)
  printf "["
  entries = 0
}

# The text of `file`, read once.
function text_of(file,    line, all) {
  if (!(file in texts)) {
    all = ""
    while ((getline line < file) > 0) {
      all = all line "\n"
    }
    close(file)
    texts[file] = all
  }
  return texts[file]
}

function names_it(file, name) {
  return text_of(file) ~ ("(^|[^A-Za-z0-9_])" name "([^A-Za-z0-9_]|$)")
}

# The flags of `command` that can change what `file` reads.
function what_counts(command, file,    word, count, i, key, name) {
  count = split(command, word, " ")
  key = ""
  for (i = 1; i <= count; i++) {
    if (word[i] == "-o") {
      i++
      continue
    }
    if (word[i] ~ /^-D[A-Za-z_][A-Za-z0-9_]*/) {
      name = substr(word[i], 3)
      sub(/=.*/, "", name)
      if (name ~ /_EXPORTS$/ || (named["C", name] && !named["H", name] && !names_it(file, name))) {
        continue
      }
    }
    key = key " " word[i]
  }
  return key
}

/^[[:space:]]*\{[[:space:]]*$/ {
  entry = ""
  next
}

/^[[:space:]]*\},?[[:space:]]*$/ {
  key = file "\t" what_counts(command, file)
  if (!(key in seen)) {
    seen[key] = 1
    printf "%s\n{\n%s}", (entries++ > 0 ? "," : ""), entry
  }
  next
}

/^[[:space:]]*"/ {
  entry = entry $0 "\n"
}

END {
  print "\n]"
}
