// Command results: typed named values that a command leaves for the macros
// that follow it, cleared when the interpreter hands over the next command.
#pragma once
#include <complex>
#include <string>
#include <vector>

namespace resultdata {
// 1-based parallel arrays with entries 1..nres (entry 0 unused).
inline int nres = 0;
inline std::vector<std::string> rnam;          // names, cut to 32 characters
inline std::vector<int> irtyp;                 // 1 integer, 2 real, 3 complex, 4 text
inline std::vector<int> ires;
inline std::vector<double> rres;
inline std::vector<std::complex<float>> cres;
inline std::vector<std::string> sres;          // texts, cut to 400 characters
}  // namespace resultdata

// Stores the value of the given type (1..4) under the name, replacing a
// result of the same name; a blank name clears all results. Another type is
// fatal.
void setres(const std::string& name, int ival, double rval, std::complex<float> cval,
            const std::string& sval, int type);
void iresul(const std::string& name, int value);
void rresul(const std::string& name, double value);
void cresul(const std::string& name, std::complex<float> value);
void sresul(const std::string& name, const std::string& value);
// Looks a result up: returns its type (1..4) and sets the value of that type,
// or returns 0 and sets nothing.
int result(const std::string& name, int& ival, double& rval, std::complex<float>& cval,
           std::string& sval);
// Clears all results.
void inires();
