# A session that loads the module, runs its reset and unloads it, COUNT times over, each reset's
# log line expected before the unload: a resource the module takes per load and never gives back
# (a thread-local storage index, say) runs out long before the last cycle, and the run stops.
# velorim_write_reload_cycles(<output file> <count>)
function(velorim_write_reload_cycles output count)
  set(cycle "load\nconsole velorim_fullreset\nexpect log \"Velorim fully reset!\"\nunload\n")
  string(REPEAT "${cycle}" ${count} cycles)
  file(CONFIGURE OUTPUT "${output}"
    CONTENT "# ${count} cycles of load, reset and unload, written by ReloadCycles.cmake\n${cycles}expect saved velorim_shots \"0\"\n"
    @ONLY)
endfunction()
