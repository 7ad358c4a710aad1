# What bench/startup.sh and bench/wine-startup.sh share, sourced by both: rounds of starts and
# their medians. The caller defines programs (an array of names), work (a scratch folder) and
# measure <program>, which starts it once and prints "map_ms=… vmrss_kb=… pss_kb=…".

# One start of each that is not counted (files written, caches warm), then the counted rounds;
# each round starts with another program, so that none always follows the same one.
run_rounds() { # runs
  for p in "${programs[@]}"; do measure "$p" >/dev/null; done
  results=$work/results
  : >"$results"
  for i in $(seq "$1"); do
    for k in "${!programs[@]}"; do
      p=${programs[$(((i + k) % ${#programs[@]}))]}
      line=$(measure "$p")
      echo "$p $line" | tee -a "$results"
    done
  done
}

# Medians (the mean of the middle two for an even count) with min and max.
stats() { # program field
  awk -v p="$1" -v f="$2" '$1 == p { for (i = 2; i <= NF; i++) { split($i, kv, "=");
      if (kv[1] == f) print kv[2] } }' "$results" | sort -g | awk '
    { v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
      printf "%s %s %s\n", m, v[1], v[NR] }'
}
median() { # program field
  stats "$1" "$2" | cut -d' ' -f1
}

# A line per program: map time, VmRSS and PSS, each as median (min-max).
print_table() {
  echo
  printf '%-8s %-22s %-22s %-22s\n' "" "map (ms)" "VmRSS (MB)" "PSS (MB)"
  for p in "${programs[@]}"; do
    read -r tm tlo thi < <(stats "$p" map_ms)
    read -r rm rlo rhi < <(stats "$p" vmrss_kb)
    read -r pm plo phi < <(stats "$p" pss_kb)
    awk -v p="$p" -v tm="$tm" -v tlo="$tlo" -v thi="$thi" -v rm="$rm" -v rlo="$rlo" -v rhi="$rhi" \
      -v pm="$pm" -v plo="$plo" -v phi="$phi" 'BEGIN {
        printf "%-8s %-22s %-22s %-22s\n", p, sprintf("%.1f (%.1f-%.1f)", tm, tlo, thi),
          sprintf("%.1f (%.1f-%.1f)", rm / 1024, rlo / 1024, rhi / 1024),
          sprintf("%.1f (%.1f-%.1f)", pm / 1024, plo / 1024, phi / 1024) }'
  done
  echo
}
