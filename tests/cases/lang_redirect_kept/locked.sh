# A file nobody may write.
printf 'locked\n' > locked.txt
chmod 444 locked.txt
