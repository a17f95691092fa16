// Shift statistics of the residue library (lab_libextend), expected peak
// counts in a shift box (scoreexppeaks), Monte Carlo overlap experiments
// (montecarloverlap) and the Gaussian-density peak score (scoregauss).
#pragma once
#include <optional>
#include <string>

#include "mervol/words.h"

namespace lab_libextend {

// The shift-statistics table, relative to the working directory.
inline const char* const kStatFile = "../../lib/brmb.txt";

// The fields of one line of the shift-statistics table.
struct StatLine {
  std::string res;     // columns 1-5 without trailing blanks, cut to 3 characters
  std::string atom;    // columns 5-15 without blanks around it
  int count = 0;       // columns 25-35
  double low = 0.0, high = 0.0, mean = 0.0, sd = 0.0;
  std::string sdtext;  // columns 73-80 as they stand (8 characters)
};

// Reads the fixed columns of one line (at most 80 characters; missing columns
// are blank). Returns the empty text, or the name of the field that holds no
// number.
std::string readstatline(const std::string& line, StatLine& s);

// False, with an error naming the file and line, when the file cannot be
// opened or a field holds no number; the statistics are then unchanged.
bool readnewshifts(const std::string& file = kStatFile);
void updatelibrary();
void outputlib();
void initlib();
void initprotgauss();

// Library atom (type t, position j) of molecule atom a; false when the atom
// has none.
bool libatom(int a, int& t, int& j);
// Free-format real of the plain lines: full precision, always with a point
// or an exponent ("2000.0", "4.33").
std::string dreal(double x);

}  // namespace lab_libextend

namespace scoreexppeaks {
double exppeakinterval(double w, double s, double a, double b);
// Analytic and Monte Carlo expected number of peaks in the box a..b (bounds of
// dimensions 1 to 3; a fourth dimension uses the third), on peak list l.
double expmultpeakinterval(const double a[3], const double b[3], int l);
double mcexpnrpeaks(const double a[3], const double b[3], int l, int cycles);
// False when dimension d of peak p has no atom.
bool getstatsfrompeak(int p, int d, double& mean, double& sd);
double getshiftfrompeak(int p, int d, int l);
double onepeakov(double x, double s, double y);
double twopeak(double A, double B, double C, double D, double x);
double allpeakov(double& r1, double& r2);
// Seeds of the Monte Carlo count (initial seed, first draw seed).
constexpr int kSeed = 981247;
}  // namespace scoreexppeaks

namespace montecarloverlap {
// The overlap experiment; appends to "overlapped.txt" in the working
// directory. Nothing (with an error, nothing drawn) when that file cannot be
// written.
inline constexpr char kOverlapFile[] = "overlapped.txt";
std::optional<double> moncarloverlap(int cycles, double d1, double d2, double d3, bool nonoise);
double normal_distribution(double x, double s);
constexpr int kSeed = 10;
}  // namespace montecarloverlap

namespace scoregauss {
double scoregaussian();
bool checkatomselection(int p);
double gaussdichte(double x);
float absval(double x);
}  // namespace scoregauss

// Command handlers without a slot in the command table.
void readbrmb(Words& par, int& count, int len);
void mylibraryupdate(Words& par, int& count, int len);
void liboutput(Words& par, int& count, int len);
void initlibrary(Words& par, int& count, int len);
void randomizeprots(Words& par, int& count, int len);
void computeexpnrpeaks(Words& par, int& count, int len);
void mccomputeexpmcpeaks(Words& par, int& count, int len);
void expoverlapmontecarlo(Words& par, int& count, int len);
void introducepeaknoise(Words& par, int& count, int len);
void setshiftsexpected(Words& par, int& count, int len);
void scorepeaksel(Words& par, int& count, int len);
