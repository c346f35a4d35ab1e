! The gfortran baseline of the row comparisons: the same rows written with
! WRITE and read with READ, nothing else.
!   rows write-f ROWS FILE | write-i ROWS FILE | read-f FILE | read-list FILE
program rows
  implicit none
  character(len=32) :: mode, arg
  character(len=4096) :: path
  integer :: n, i, j, ios, count
  integer(kind=8) :: m(10), modulus
  real :: x(10)
  integer :: k(10)
  double precision :: total

  call get_command_argument(1, mode)
  if (mode(1:5) == 'write') then
    call get_command_argument(2, arg)
    read (arg, *) n
    call get_command_argument(3, path)
    open (10, file=trim(path), status='replace', action='write')
    ! The residues of m = 7919 i + 104729 j, one addition a value a row.
    if (mode == 'write-f') then
      modulus = 2000001_8
    else
      modulus = 1999999999_8
    end if
    do j = 1, 10
      m(j) = mod(104729_8 * j, modulus)
    end do
    do i = 1, n
      do j = 1, 10
        m(j) = m(j) + 7919_8
        if (m(j) >= modulus) m(j) = m(j) - modulus
        if (mode == 'write-f') then
          x(j) = real(m(j) - 1000000_8) / 1000.0
        else
          k(j) = int(m(j) - 999999999_8)
        end if
      end do
      if (mode == 'write-f') then
        write (10, '(10F12.5)') x
      else
        write (10, '(10I10)') k
      end if
    end do
    close (10)
  else
    call get_command_argument(2, path)
    open (10, file=trim(path), status='old', action='read')
    total = 0
    count = 0
    do
      if (mode == 'read-f') then
        read (10, '(10F8.3)', iostat=ios) x
      else
        read (10, *, iostat=ios) x
      end if
      if (ios /= 0) exit
      total = total + sum(dble(x))
      count = count + 1
    end do
    close (10)
    print '(I0,A,G14.6)', count, ' rows, sum ', total
  end if
end program rows
