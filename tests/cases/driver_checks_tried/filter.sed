s|/[^ "]*/standard\.lib|LIB/standard.lib|g
s|[0-9.e+]* deviates/s|R deviates/s|g
s|[0-9.e+]* cycles/s|R cycles/s|g
s|ratio [0-9.]*|ratio R|g
