echo "old contents" > linked.ps
ln linked.ps other.ps
# Passes 1 and 2 wait, so that pass 3 (the process that started them) runs
# its program while they run.
printf 'plot comment pass $i before\nif ($i<3) then\n  sleep 1\nend if\nsystem true\nplot comment pass $i after\n' > pass.tlx
