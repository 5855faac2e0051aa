/*
 * Maps an entity name to its character by binary search over one table sorted on case-folded
 * names. Because the order puts the capitalised name first within a case pair, the search lands on
 * the first entry of a run that is equal when folded. LookUpXmlEntity then takes an exact match
 * from that run if one exists, and otherwise the run's first, capitalised entry. Adding an entry
 * out of folded order would make lookups for it and its neighbours miss.
 */
#include "xmldoc/xml_entities.h"

#include <cstring>

namespace {

// Every value in the table is below 65536, so an unsigned short holds it.
struct XmlEntity {
    const char *name;
    unsigned short value;
};

// The HTML 4 character entities and "apos", ordered by name with A to Z folded to a to z and,
// within a pair that differs only in case, the capitalised name first.
const XmlEntity kEntities[] = {
    {"Aacute", 193}, {"aacute", 225}, {"Acirc", 194}, {"acirc", 226}, {"acute", 180},
    {"AElig", 198}, {"aelig", 230}, {"Agrave", 192}, {"agrave", 224}, {"alefsym", 8501},
    {"Alpha", 913}, {"alpha", 945}, {"amp", 38}, {"and", 8743}, {"ang", 8736}, {"apos", 39},
    {"Aring", 197}, {"aring", 229}, {"asymp", 8776}, {"Atilde", 195}, {"atilde", 227},
    {"Auml", 196}, {"auml", 228}, {"bdquo", 8222}, {"Beta", 914}, {"beta", 946}, {"brvbar", 166},
    {"bull", 8226}, {"cap", 8745}, {"Ccedil", 199}, {"ccedil", 231}, {"cedil", 184},
    {"cent", 162}, {"Chi", 935}, {"chi", 967}, {"circ", 710}, {"clubs", 9827}, {"cong", 8773},
    {"copy", 169}, {"crarr", 8629}, {"cup", 8746}, {"curren", 164}, {"Dagger", 8225},
    {"dagger", 8224}, {"dArr", 8659}, {"darr", 8595}, {"deg", 176}, {"Delta", 916},
    {"delta", 948}, {"diams", 9830}, {"divide", 247}, {"Eacute", 201}, {"eacute", 233},
    {"Ecirc", 202}, {"ecirc", 234}, {"Egrave", 200}, {"egrave", 232}, {"empty", 8709},
    {"emsp", 8195}, {"ensp", 8194}, {"Epsilon", 917}, {"epsilon", 949}, {"equiv", 8801},
    {"Eta", 919}, {"eta", 951}, {"ETH", 208}, {"eth", 240}, {"Euml", 203}, {"euml", 235},
    {"euro", 8364}, {"exist", 8707}, {"fnof", 402}, {"forall", 8704}, {"frac12", 189},
    {"frac14", 188}, {"frac34", 190}, {"frasl", 8260}, {"Gamma", 915}, {"gamma", 947},
    {"ge", 8805}, {"gt", 62}, {"hArr", 8660}, {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230},
    {"Iacute", 205}, {"iacute", 237}, {"Icirc", 206}, {"icirc", 238}, {"iexcl", 161},
    {"Igrave", 204}, {"igrave", 236}, {"image", 8465}, {"infin", 8734}, {"int", 8747},
    {"Iota", 921}, {"iota", 953}, {"iquest", 191}, {"isin", 8712}, {"Iuml", 207}, {"iuml", 239},
    {"Kappa", 922}, {"kappa", 954}, {"Lambda", 923}, {"lambda", 955}, {"lang", 9001},
    {"laquo", 171}, {"lArr", 8656}, {"larr", 8592}, {"lceil", 8968}, {"ldquo", 8220},
    {"le", 8804}, {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674}, {"lrm", 8206},
    {"lsaquo", 8249}, {"lsquo", 8216}, {"lt", 60}, {"macr", 175}, {"mdash", 8212}, {"micro", 181},
    {"middot", 183}, {"minus", 8722}, {"Mu", 924}, {"mu", 956}, {"nabla", 8711}, {"nbsp", 160},
    {"ndash", 8211}, {"ne", 8800}, {"ni", 8715}, {"not", 172}, {"notin", 8713}, {"nsub", 8836},
    {"Ntilde", 209}, {"ntilde", 241}, {"Nu", 925}, {"nu", 957}, {"Oacute", 211}, {"oacute", 243},
    {"Ocirc", 212}, {"ocirc", 244}, {"OElig", 338}, {"oelig", 339}, {"Ograve", 210},
    {"ograve", 242}, {"oline", 8254}, {"Omega", 937}, {"omega", 969}, {"Omicron", 927},
    {"omicron", 959}, {"oplus", 8853}, {"or", 8744}, {"ordf", 170}, {"ordm", 186},
    {"Oslash", 216}, {"oslash", 248}, {"Otilde", 213}, {"otilde", 245}, {"otimes", 8855},
    {"Ouml", 214}, {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240}, {"perp", 8869},
    {"Phi", 934}, {"phi", 966}, {"Pi", 928}, {"pi", 960}, {"piv", 982}, {"plusmn", 177},
    {"pound", 163}, {"Prime", 8243}, {"prime", 8242}, {"prod", 8719}, {"prop", 8733},
    {"Psi", 936}, {"psi", 968}, {"quot", 34}, {"radic", 8730}, {"rang", 9002}, {"raquo", 187},
    {"rArr", 8658}, {"rarr", 8594}, {"rceil", 8969}, {"rdquo", 8221}, {"real", 8476},
    {"reg", 174}, {"rfloor", 8971}, {"Rho", 929}, {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250},
    {"rsquo", 8217}, {"sbquo", 8218}, {"Scaron", 352}, {"scaron", 353}, {"sdot", 8901},
    {"sect", 167}, {"shy", 173}, {"Sigma", 931}, {"sigma", 963}, {"sigmaf", 962}, {"sim", 8764},
    {"spades", 9824}, {"sub", 8834}, {"sube", 8838}, {"sum", 8721}, {"sup", 8835}, {"sup1", 185},
    {"sup2", 178}, {"sup3", 179}, {"supe", 8839}, {"szlig", 223}, {"Tau", 932}, {"tau", 964},
    {"there4", 8756}, {"Theta", 920}, {"theta", 952}, {"thetasym", 977}, {"thinsp", 8201},
    {"THORN", 222}, {"thorn", 254}, {"tilde", 732}, {"times", 215}, {"trade", 8482},
    {"Uacute", 218}, {"uacute", 250}, {"uArr", 8657}, {"uarr", 8593}, {"Ucirc", 219},
    {"ucirc", 251}, {"Ugrave", 217}, {"ugrave", 249}, {"uml", 168}, {"upsih", 978},
    {"Upsilon", 933}, {"upsilon", 965}, {"Uuml", 220}, {"uuml", 252}, {"weierp", 8472},
    {"Xi", 926}, {"xi", 958}, {"Yacute", 221}, {"yacute", 253}, {"yen", 165}, {"Yuml", 376},
    {"yuml", 255}, {"Zeta", 918}, {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204},
};
// The count is derived from the array, so new entries need no other change; they only have to keep
// the folded order.
const int kEntityCount = static_cast<int>(sizeof(kEntities) / sizeof(kEntities[0]));

// Compares like strcmp, except that A to Z are lowered first and the other bytes compare unsigned.
// For example, "Eacute" against "eacute" gives 0, and "lArr" against "lang" is positive because
// 'r' follows 'n'.
int CompareFolded(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        // The loop stops at the first difference or at a terminator both strings share. A string
        // that is a prefix of the other sorts first, so "sup" comes before "sup1".
        if (ca != cb || ca == 0)
            return static_cast<unsigned char>(ca) - static_cast<unsigned char>(cb);
    }
}

} // namespace

int LookUpXmlEntity(const char *name)
{
    // First entry whose folded name is not below the folded `name`.
    int low = 0, high = kEntityCount;
    // This is a lower-bound search over the half-open range [low, high). Since middle is always
    // below high, every index read is inside the table.
    while (low < high) {
        int middle = (low + high) / 2;
        if (CompareFolded(kEntities[middle].name, name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    int first = low;
    // No entry equals the name under folding. No table value is 0, so 0 can mean only "not found".
    if (first >= kEntityCount || CompareFolded(kEntities[first].name, name) != 0)
        return 0;
    // Walks the run of entries that are equal when folded and prefers a byte-exact match: "eacute"
    // gives 233, not 201.
    for (int i = first; i < kEntityCount && CompareFolded(kEntities[i].name, name) == 0; ++i) {
        if (std::strcmp(kEntities[i].name, name) == 0)
            return kEntities[i].value;
    }
    // There is no exact match, as with "EACUTE", so the first entry of the run is used: "Eacute"
    // gives 201.
    return kEntities[first].value;
}
