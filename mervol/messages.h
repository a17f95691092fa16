// Leveled messages and output lines, with the print-argument stack.
#pragma once
#include <string>

void putlin(int level, const std::string& text);
void putstr(int level, const std::string& text);
void wrnmsg(const std::string& text);
void errmsg(const std::string& text);
[[noreturn]] void fatmsg(const std::string& text);
[[noreturn]] void aloerr(const std::string& name, int line);
int inflev();

// Argument pushers: each stores its value and returns the placeholder.
std::string intp(int i);
std::string intn(int i, int n);
std::string realp(double x, int n);
std::string realf(double x, int w, int d);
std::string reale(double x, int w, int d);
std::string strp(const std::string& s);
std::string strn(const std::string& s, int n);
std::string strq(const std::string& s);
std::string plural(int n, const std::string& word);
