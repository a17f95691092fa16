s/(Times: CPU [0-9.]* s, total CPU [0-9.]* s, wallclock [0-9]* s)/(Times: CPU t s, total CPU t s, wallclock t s)/
