# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by check-wine32.sh: the processes of one run, told from those of
# other runs beside it (./test runs the 32-bit tests side by side, each
# with emulator processes of its own). A run is started with setsid, and
# its processes are
#   those of its session, and of the sessions its processes started (as
#       wine32-run starts one for its root), wherever they were reparented;
#   those in the PID namespaces its processes entered (its Debian root's),
#       which may have started sessions of their own later, as wineserver
#       does;
#   those whose command line names the run's work folder.
# (A session's id is its first process's, which no other process takes
# while the session has a process.)
#
# run_processes_watch RUN: while the run RUN (its session's id) runs, notes
#   the sessions of its processes, and holds open the PID namespace of each
#   that is not this shell's; a namespace held open keeps its number, so no
#   later namespace, another run's, takes it. Call it once the run has
#   entered its root.
# run_processes_left RUN WORK: prints "PID COMMAND" for each process of the
#   run that is still there (a zombie is not).

run_namespaces=()
run_sessions=()
run_processes_watch() {
    local run=$1 pid sid ns held fd known
    local own
    own=$(readlink /proc/$$/ns/pid)
    run_sessions=("$run")
    # The run's processes now: its session's, and their descendants.
    while read -r pid sid; do
        [[ " ${run_sessions[*]} " == *" $sid "* ]] || run_sessions+=("$sid")
        ns=$(readlink "/proc/$pid/ns/pid" 2>/dev/null) || continue
        [ "$ns" != "$own" ] || continue
        known=
        for held in "${run_namespaces[@]}"; do
            [ "$(readlink "/proc/$$/fd/$held")" != "$ns" ] || known=1
        done
        [ -z "$known" ] || continue
        { exec {fd}<"/proc/$pid/ns/pid"; } 2>/dev/null || continue
        # (The process may have ended, and its number gone to another.)
        if [ "$(readlink "/proc/$$/fd/$fd")" = "$ns" ]; then
            run_namespaces+=("$fd")
        else
            exec {fd}<&-
        fi
    done < <(ps -e -o pid=,ppid=,sid= | awk -v run="$run" '
                 { parent[$1] = $2; session[$1] = $3; if ($3 == run) mine[$1] = 1 }
                 END {
                     do {
                         more = 0
                         for (p in parent) if (!(p in mine) && (parent[p] in mine)) { mine[p] = 1; more = 1 }
                     } while (more)
                     for (p in mine) print p, session[p]
                 }')
    return 0
}

run_processes_left() {
    local run=$1 work=$2 pid sid state command held
    while read -r pid sid state command; do
        # (An ended process that its new parent has yet to reap is no
        # process left.)
        [ "$pid" != $$ ] && [[ $state != Z* ]] || continue
        if [ "$sid" = "$run" ] || [[ " ${run_sessions[*]} " == *" $sid "* ]] \
            || [[ $command == *"$work"* ]]; then
            echo "$pid $command"
            continue
        fi
        for held in "${run_namespaces[@]}"; do
            if [ "/proc/$pid/ns/pid" -ef "/proc/$$/fd/$held" ]; then
                echo "$pid $command"
                break
            fi
        done
    done < <(ps -e -o pid=,sid=,stat=,args=)
    return 0
}
