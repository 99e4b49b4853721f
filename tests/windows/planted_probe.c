/* A DLL that the DLL-search test places beside its executable, as a planted
   DLL would lie beside a downloaded setup program. */
__declspec(dllexport) int PlantedProbe(void) { return 42; }
