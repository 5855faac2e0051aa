// Stand-in for a browser setup program: the stager only stages it and never runs it.
// FAKE_FLAVOUR changes the bytes (and so the digest) of builds that share a version.
#ifndef FAKE_FLAVOUR
#define FAKE_FLAVOUR "plain"
#endif

volatile const char kFlavour[] = "velmora fake setup " FAKE_FLAVOUR;

int main()
{
    return kFlavour[0] == 'v' ? 0 : 1;
}
