# Runs each macro as the start-up macro of a session of its own: the
# safe-mode ones, and one whose terminal input types exit.
for m in safe_files safe_system safe_chdir safe_outside term_exit; do
  printf 'print typed at the terminal\nexit\nprint not reached after exit\n' |
    TELVAINIT=./$m "$DUOMARK_PROGRAM" > $m.out 2>&1
  echo "$m: exit status $?"
  tail -n +7 $m.out; echo
done
# system without words starts $SHELL, or sh when it is not set; the shell
# reads the session's standard input
printf 'echo shell: $0\n' | SHELL=/bin/bash TELVAINIT=./shell "$DUOMARK_PROGRAM" | tail -n +7
printf 'echo shell: $0\n' | env -u SHELL TELVAINIT=./shell "$DUOMARK_PROGRAM" | tail -n +7
