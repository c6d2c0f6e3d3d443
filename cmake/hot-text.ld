/* The code a usual run executes, put together at the front of the program's text.
 *
 * The kernel maps a program's pages in aligned groups of 16 around each page a run
 * touches, and every mapped page is mapped and unmapped again for every process.
 * Spread over the whole text, the few dozen kilobytes a three-property run executes
 * had every page of it mapped; gathered here they take about half as many.
 *
 * Added to the linker's own script (INSERT) when genzov is linked on POSIX, where
 * the linker takes it. A name that no longer matches only leaves its code where the
 * linker would put it anyway: the program stays the same, but for where its code
 * lies. Cold paths (.text.unlikely) stay where they were. */
SECTIONS
{
  .text.hot_path :
  {
    /* Start-up and exit. */
    *crt1.o(.text .text.*)
    *crtbegin*.o(.text .text.*)
    *generator/main.cpp.o(.text .text.startup .text.hot .text._Z*)

    /* The run: reading, sorting, listing, the container. */
    *libgenzov_generator.a:RunFlow.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:CommandLine.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:PropertySource.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:PropertyMap.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:RecordStore.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:Listing.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:OutputStage.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:ContainerWriter.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:DeflateStream.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_generator.a:GrowableBuffer.cpp.o(.text .text.startup .text.hot .text._Z*)

    /* The toolkit and the platform layer a run goes through: the program's own
     * file and resources, the banner, messages, files and interrupts. */
    *libgenzov_toolkit.a:ModuleInstance.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:Module.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:BuiltinImage.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:VersionInfo.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:StringTableUpdate.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:Format.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:TextParts.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:TextStream.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:TextBlockReader.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:PathNames.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:ShellPaths.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:File.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:Files.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:FileChecks.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:Handle.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:InterruptCleanup.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_toolkit.a:Md5.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_resource_format.a:RunningProgram.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_resource_format.a:DescriptorIo.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_resource_format.a:NativePath.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_resource_format.a:ResourceImage.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_resource_format.a:VersionResource.cpp.o(.text .text.startup .text.hot .text._Z*)
    *libgenzov_resource_format.a:Codeset.cpp.o(.text .text.startup .text.hot .text._Z*)

    /* zlib's deflate and libmd's MD5. */
    *libz.a:deflate.o(.text .text.*)
    *libz.a:trees.o(.text .text.*)
    *libz.a:adler32.o(.text .text.*)
    *libmd.a:md5.o(.text .text.*)

    /* The C++ runtime's part: its start-up, allocation, guarded statics and the
     * string operations a run calls (the names are the library's stable ABI). */
    *libstdc++.a:eh_alloc.o(.text.startup .text.startup.*)
    *libstdc++.a:system_error.o(.text.startup .text.startup.* .text._ZN12_GLOBAL__N_113constant_init*)
    *libstdc++.a:new_op*.o(.text .text.*)
    *libstdc++.a:del_op*.o(.text .text.*)
    *libstdc++.a:guard.o(.text .text.*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE9_M_create*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE12_M_construct*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE9_M_append*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE9_M_mutate*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE10_M_replace*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE7reserve*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE6resize*)
    *libstdc++.a:string-inst.o(.text._ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEED2Ev)
    *libstdc++.a:string-inst.o(.text._ZNKSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE7compare*)
    *libstdc++.a:string-inst.o(.text._ZNKSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE5rfind*)
  }
}
INSERT BEFORE .text;
