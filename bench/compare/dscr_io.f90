! The gfortran baseline of the sample-score comparison: only the input and
! output of the scores - every record of the raw data file read
! list-directed, and one row of the dimensions written per sample in the
! layout (10F12.5).
!   dscr_io SAMPLES ITEMS DIMS DATAFILE OUTFILE
program dscr_io
  implicit none
  character(len=32) :: arg
  character(len=4096) :: datafile, outfile
  integer :: n, items, dims, i, ios
  real, allocatable :: x(:), s(:)

  call get_command_argument(1, arg)
  read (arg, *) n
  call get_command_argument(2, arg)
  read (arg, *) items
  call get_command_argument(3, arg)
  read (arg, *) dims
  call get_command_argument(4, datafile)
  call get_command_argument(5, outfile)
  allocate (x(items), s(dims))
  open (8, file=trim(datafile), status='old', action='read')
  open (9, file=trim(outfile), status='replace', action='write')
  do i = 1, n
    read (8, *, iostat=ios) x
    if (ios /= 0) exit
    s = x(1:dims) * 0.5
    write (9, '(10F12.5)') s
  end do
  close (8)
  close (9)
end program dscr_io
