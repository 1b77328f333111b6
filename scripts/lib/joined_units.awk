# Splits the entries of a compile_commands.json (as CMake writes it, one key per line) into
# units for clang-tidy, one folder each under `units`: the sources compiled with the same flags
# and read with the same checks are joined into one unit, a file that includes each of them, so
# that the headers they share (GoogleTest, the standard library, the host's) are parsed and
# matched once for all of them instead of once each. A group of one source is that source's own
# entry, unchanged. Each folder holds a compile_commands.json of one entry, sources.txt (its
# sources, one a line) and, for a joined unit, unit.cpp and alone/NNN/, the entry of the NNNth
# source; units.txt lists the folders with their checks, "FOLDER<TAB>CHECKS" a line.
#
# awk -v selected=FILE -v units=DIR -f compile_commands.awk -f joined_units.awk \
#   compile_commands.json
# FILE: lines "SOURCE<TAB>CHECKS", SOURCE as the entries name it; only those sources are read.
BEGIN {
  while ((getline line < selected) > 0) {
    split(line, part, "\t")
    checks_of[part[1]] = part[2]
  }
  close(selected)
  groups = 0
}

# The command without its source, and of its output only the target's folder (CMake's
# CMakeFiles/TARGET.dir), so that two sources of one target compare equal; sources of two
# programs stay apart, since each may define what the other does (a fuzzer's entry point).
function flags_of(command, file,    word, count, i, key) {
  count = split(command, word, " ")
  key = ""
  for (i = 1; i <= count; i++) {
    if (word[i] == "-o") {
      i++
      if (match(word[i], /^.*\.dir\//)) {
        key = key " " substr(word[i], 1, RLENGTH)
      }
      continue
    }
    if (word[i] == file) {
      continue
    }
    key = key " " word[i]
  }
  return key
}

/^[[:space:]]*\},?[[:space:]]*$/ {
  if (!(file in checks_of)) {
    next
  }
  key = directory "\t" checks_of[file] "\t" flags_of(command, file)
  if (!(key in group)) {
    group[key] = ++groups
    group_checks[groups] = checks_of[file]
    group_directory[groups] = directory
  }
  g = group[key]
  size[g]++
  member[g, size[g]] = file
  member_command[g, size[g]] = command
  next
}

# The first source's command, compiling the unit in `folder` instead.
function unit_command(command, file, folder,    word, count, i, result) {
  count = split(command, word, " ")
  result = ""
  for (i = 1; i <= count; i++) {
    if (word[i] == "-o" && i < count) {
      word[++i] = folder "/unit.o"
      result = result " -o"
    } else if (word[i] == file) {
      word[i] = folder "/unit.cpp"
    }
    result = result " " word[i]
  }
  return substr(result, 2)
}

function json_entry(directory, command, file) {
  return "[\n{\n  \"directory\": \"" directory "\",\n  \"command\": \"" command "\",\n" \
    "  \"file\": \"" file "\"\n}\n]"
}

END {
  list = units "/units.txt"
  printf "" > list
  for (g = 1; g <= groups; g++) {
    folder = sprintf("%s/%03d", units, g)
    system("mkdir -p '" folder "'")
    printf "" > (folder "/sources.txt")
    for (i = 1; i <= size[g]; i++) {
      print member[g, i] > (folder "/sources.txt")
    }
    close(folder "/sources.txt")
    if (size[g] == 1) {
      print json_entry(group_directory[g], member_command[g, 1], member[g, 1]) \
        > (folder "/compile_commands.json")
    } else {
      unit = folder "/unit.cpp"
      printf "" > unit
      for (i = 1; i <= size[g]; i++) {
        print "#include \"" member[g, i] "\" // NOLINT(bugprone-suspicious-include)" > unit
        # Each source's own entry too, for reading it alone if the unit does not compile.
        alone = sprintf("%s/alone/%03d", folder, i)
        system("mkdir -p '" alone "'")
        print json_entry(group_directory[g], member_command[g, i], member[g, i]) \
          > (alone "/compile_commands.json")
        close(alone "/compile_commands.json")
      }
      close(unit)
      print json_entry(group_directory[g], unit_command(member_command[g, 1], member[g, 1], \
        folder), unit) > (folder "/compile_commands.json")
    }
    close(folder "/compile_commands.json")
    printf "%03d\t%s\n", g, group_checks[g] > list
  }
  close(list)
}
