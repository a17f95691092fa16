s/Grid search stopped: [0-9.]* s CPU time for [0-9.]*% of grid search\./Grid search stopped: (time) s CPU time for (fraction)% of grid search./
s#read lib .*/standard$#read lib LIB/standard#
s#Library file ".*/standard.lib"#Library file "LIB/standard.lib"#
