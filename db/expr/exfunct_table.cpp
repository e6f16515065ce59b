// The built-in function table: every function an expression can call, in
// a fixed order (the compiler finds rows by name, compiled trees and the
// evaluator by row number), with the implementation each row is called
// through (the generic rows have none: the compiler replaces them).
#include "expr/p_eval.h"
#include "expr/p_funct.h"

namespace {

constexpr int I = dbINTEGER, R = dbREAL, T = dbTIME, Y = dbYEARDAY, S = dbSTRING;

using lg_expr::as_dblf;
using lg_expr::as_intf;
using lg_expr::as_strf;

}  // namespace

extern "C" {

const Function LGFunctions[] = {
    {"distance", R, R, exFUNCTION4, 4, as_dblf(&lg_funct::distance), nullptr, nullptr},
    {"deg2km", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::deg2km), nullptr, nullptr},
    {"km2deg", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::km2deg), nullptr, nullptr},
    {"azimuth", R, R, exFUNCTION4, 4, as_dblf(&lg_funct::azimuth), nullptr, nullptr},
    {"latitude", R, R, exFUNCTION4, 4, as_dblf(&lg_funct::latitude), nullptr, nullptr},
    {"longitude", R, R, exFUNCTION4, 4, as_dblf(&lg_funct::longitude), nullptr, nullptr},
    {"abs", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::abs), nullptr, nullptr},
    {"ceil", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::ceil), nullptr, nullptr},
    {"floor", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::floor), nullptr, nullptr},
    {"int", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::aint), nullptr, nullptr},
    {"sqrt", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::sqrt), nullptr, nullptr},
    {"cos", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::dbcos), nullptr, nullptr},
    {"sin", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::dbsin), nullptr, nullptr},
    {"tan", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::dbtan), nullptr, nullptr},
    {"atan", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::dbatan), nullptr, nullptr},
    {"log", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::log), nullptr, nullptr},
    {"log10", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::log10), nullptr, nullptr},
    {"sign", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::dbsign), nullptr, nullptr},
    {"exp", R, R, exFUNCTION1, 1, as_dblf(&lg_funct::exp), nullptr, nullptr},
    {"nan", I, R, exFUNCTION1, 1, nullptr, as_intf(&lg_funct::dbisnan), nullptr},
    {"epoch", T, I, exFUNCTION1, 1, as_dblf(&lg_funct::epoch), nullptr, nullptr},
    {"ptime", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::pphasetime), nullptr, nullptr},
    {"pphasetime", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::pphasetime), nullptr, nullptr},
    {"pphase_slowness", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::pphase_slowness), nullptr, nullptr},
    {"stime", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::sphasetime), nullptr, nullptr},
    {"sphasetime", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::sphasetime), nullptr, nullptr},
    {"sphase_slowness", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::sphase_slowness), nullptr, nullptr},
    {"phase_slowness", R, S, exFUNCTION3, 3, as_dblf(&lg_funct::exphase_slowness), nullptr, nullptr},
    {"phasetime", R, S, exFUNCTION3, 3, as_dblf(&lg_funct::exphasetime), nullptr, nullptr},
    {"min", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::amin), nullptr, nullptr},
    {"max", R, R, exFUNCTION2, 2, as_dblf(&lg_funct::amax), nullptr, nullptr},
    {"grn", I, R, exFUNCTION2, 2, nullptr, as_intf(&lg_funct::lgrnumber), nullptr},
    {"grname", S, R, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::gregion)},
    {"gregion", S, R, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::gregion)},
    {"srn", I, R, exFUNCTION2, 2, nullptr, as_intf(&lg_funct::srn), nullptr},
    {"srname", S, R, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::sregion)},
    {"sregion", S, R, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::sregion)},
    {"now", T, R, exFUNCTION0, 0, as_dblf(&lg_funct::std_now), nullptr, nullptr},
    {"arrival", T, S, exDBFUNCTION1, 1, as_dblf(&lg_funct::arrival), nullptr, nullptr},
    {"parrival", T, R, exDBFUNCTION0, 0, as_dblf(&lg_funct::parrival), nullptr, nullptr},
    {"sarrival", T, R, exDBFUNCTION0, 0, as_dblf(&lg_funct::sarrival), nullptr, nullptr},
    {"phase_arrival", T, R, exDBFUNCTION1, 1, as_dblf(&lg_funct::phase_arrival), nullptr, nullptr},
    {"null", S, S, exDBFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::null_value)},
    {"date2e", T, R, exFUNCTION4, 4, as_dblf(&lg_funct::date2e), nullptr, nullptr},
    {"yearday", Y, T, exFUNCTION1, 1, nullptr, as_intf(&lg_funct::lyearday), nullptr},
    {"strdate", S, T, exFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::strdate)},
    {"strtime", S, T, exFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::strtime)},
    {"strydtime", S, T, exFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::strydtime)},
    {"dirname", S, S, exFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::exdirname)},
    {"basename", S, S, exFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::exbasename)},
    {"substr", S, S, exFUNCTION3, 3, nullptr, nullptr, as_strf(&lg_funct::exsubstr)},
    {"strlen", I, S, exFUNCTION1, 1, nullptr, as_intf(&lg_funct::exstrlen), nullptr},
    {"concatpaths", S, S, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::exconcatpaths)},
    {"epoch2str", S, S, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::exepoch2str)},
    {"%epoch2str", S, S, exFUNCTION2, 2, nullptr, nullptr, as_strf(&lg_funct::exepoch2str)},
    {"%zepoch2str", S, S, exFUNCTION3, 3, nullptr, nullptr, as_strf(&lg_funct::exzepoch2str)},
    {"strtdelta", S, T, exFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::strtdelta)},
    {"str2epoch", T, S, exFUNCTION1, 1, as_dblf(&lg_funct::str2epoch), nullptr, nullptr},
    {"patsub", S, S, exPATSUB, 3, nullptr, nullptr, as_strf(&lg_funct::ssub)},
    {"record", I, 0, exDBFUNCTION0, 0, nullptr, as_intf(&lg_funct::record_number), nullptr},
    {"is_present", I, S, exFUNCTION1, 1, nullptr, as_intf(&lg_funct::file_exists), nullptr},
    {"abspath", S, S, exDBFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::file_abspath)},
    {"count", I, 0, exGENERIC, 0, nullptr, nullptr, nullptr},               // the two rows below
    {"%count_group", I, 0, exDBFUNCTION0, 0, nullptr, as_intf(&lg_funct::count_group), nullptr},
    {"count_table", I, 0, exDBFUNCTION0, 0, nullptr, as_intf(&lg_funct::count_table), nullptr},
    {"extfile", S, 0, exGENERIC, 0, nullptr, nullptr, nullptr},             // the two rows below
    {"%dbfilename", S, 0, exDBFUNCTION0, 0, nullptr, nullptr, as_strf(&lg_funct::ex_dbfilename)},
    {"%dbextfile", S, S, exDBFUNCTION1, 1, nullptr, nullptr, as_strf(&lg_funct::ex_dbextfile)},
    {"sum", R, R, exGENERIC, 1, nullptr, nullptr, nullptr},                 // the two rows below
    {"%sum_group", R, R, exAGGREGATE, 1, as_dblf(&lg_funct::sum_group), nullptr, nullptr},
    {"sum_table", R, R, exAGGREGATE, 1, as_dblf(&lg_funct::sum_table), nullptr, nullptr},
    {"%MAX", R, R, exGENERIC, 1, nullptr, nullptr, nullptr},                // the two rows below
    {"%max_group", R, R, exAGGREGATE, 1, as_dblf(&lg_funct::max_group), nullptr, nullptr},
    {"max_table", R, R, exAGGREGATE, 1, as_dblf(&lg_funct::max_table), nullptr, nullptr},
    {"%MIN", R, R, exGENERIC, 1, nullptr, nullptr, nullptr},                // the two rows below
    {"%min_group", R, R, exAGGREGATE, 1, as_dblf(&lg_funct::min_group), nullptr, nullptr},
    {"min_table", R, R, exAGGREGATE, 1, as_dblf(&lg_funct::min_table), nullptr, nullptr},
};

// Taken from the array itself, so it follows the table when rows are added or removed. The table
// has no closing row to mark its end, so a search by name has to stop at this count, and valid row
// numbers run from 0 to one less than it: 0 ("distance") to 76 ("min_table") for the present 77
// rows.
const int LGnfunctions = sizeof LGFunctions / sizeof LGFunctions[0];

}  // extern "C"

// Stops the build when a row is added or dropped without this number being changed too, since row
// numbers carry meaning. A row inserted above "count" would move it from 62 to 63 and shift every
// row after it. The check sees only the total: two rows exchanged still make 77, so the order has
// to be kept by hand, above all in the groups of three where a generic row is followed directly by
// the two rows that stand in for it, such as "sum" at 68 with "%sum_group" at 69 and "sum_table"
// at 70.
static_assert(sizeof LGFunctions / sizeof LGFunctions[0] == 77, "the function table has 77 rows");
