# 40000 points about the line 2 + 0.5 x, with deviations spread evenly over
# one unit (standard deviation 0.288675).
awk 'BEGIN { for (i = 0; i < 40000; i++) printf "%d %.6f\n", i, 2 + 0.5 * i + ((i * 7919) % 1000) / 1000 - 0.4995 }' > many.grf
